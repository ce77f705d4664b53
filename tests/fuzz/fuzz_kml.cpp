// The KML placemark and document on any event values. The input is seven pieces cut at TAB:
// place, date, magnitude, depth, latitude, longitude and the filter text, each decoded from
// UTF-8. Whatever the values hold, the document must be well-formed XML that a KML program
// can open; values that XML can carry must read back as they were; and the Google Earth view
// must keep one placemark per event with the circle on the one shown last.

#include "fuzzsupport.h"

#include "maps/kmldocument.h"

#include <QXmlStreamReader>

namespace {

// XML 1.0 has no way to write these, escaped or not.
bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool holdsOnlyXmlCharacters(const QString &text)
{
    const QList<uint> codePoints = text.toUcs4();
    return std::all_of(codePoints.begin(), codePoints.end(),
                       [](uint c) { return isXmlCharacter(c); });
}

// `text` as a document can hold it: without the characters XML has no way to write, unpaired
// surrogates among them.
QString xmlCharactersOf(const QString &text)
{
    QString kept;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            kept += text.mid(i, 2);
            ++i;
        } else if (!c.isSurrogate() && isXmlCharacter(c.unicode())) {
            kept += c;
        }
    }
    return kept;
}

// What an XML reader gives back for a value written into element text: line ends as LF.
QString asXmlText(QString value)
{
    return value.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// What an XML reader gives back for a value written into an attribute: white space as spaces.
QString asXmlAttribute(const QString &value)
{
    QString text = asXmlText(value);
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QLatin1Char('\t'), QLatin1Char(' '));
}

// Undoes the entities an HTML-escaped value may hold.
QString entitiesDecoded(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&#39;"), QLatin1String("'"));
    return text.replace(QLatin1String("&amp;"), QLatin1String("&"));
}

// One placemark as an XML reader sees it.
struct ReadPlacemark
{
    QString id;
    QString name;
    QString description;
    QString href;
    QString coordinates;
};

// Reads a KML document; the placemarks, or nothing with *error set when it is not well-formed.
std::optional<QList<ReadPlacemark>> readKml(const QString &document, QString *error)
{
    QXmlStreamReader reader(document);
    QList<ReadPlacemark> placemarks;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        const auto element = reader.name();
        if (element == QLatin1String("Placemark")) {
            placemarks.append(
                {reader.attributes().value(QLatin1String("id")).toString(), {}, {}, {}, {}});
        } else if (!placemarks.isEmpty()) {
            ReadPlacemark &placemark = placemarks.last();
            if (element == QLatin1String("name"))
                placemark.name = reader.readElementText();
            else if (element == QLatin1String("description"))
                placemark.description = reader.readElementText();
            else if (element == QLatin1String("href"))
                placemark.href = reader.readElementText();
            else if (element == QLatin1String("coordinates"))
                placemark.coordinates = reader.readElementText();
        }
    }
    if (reader.hasError()) {
        *error = QStringLiteral("line %1 column %2: %3")
                     .arg(reader.lineNumber())
                     .arg(reader.columnNumber())
                     .arg(reader.errorString());
        return std::nullopt;
    }
    return placemarks;
}

// The balloon row labelled `label`: its value cell with the entities undone.
QString balloonValue(const QString &description, const QString &label)
{
    const QString start = QStringLiteral("<tr><td>%1</td><td nowrap>").arg(label);
    const qsizetype from = description.indexOf(start);
    if (from < 0)
        return QStringLiteral("(no row %1)").arg(label);
    const qsizetype valueFrom = from + start.size();
    const qsizetype to = description.indexOf(QLatin1String("</td></tr>\n"), valueFrom);
    return entitiesDecoded(description.mid(valueFrom, to - valueFrom));
}

void checkPlacemark(const EventValues &event, const QString &filterText)
{
    const QString document = kmlDocument(placemarkBlock(event, filterText));
    QString error;
    const std::optional<QList<ReadPlacemark>> read = readKml(document, &error);
    FUZZ_CHECK_DETAIL(read.has_value(), error + QStringLiteral(" in ") + fuzzVisible(document));
    FUZZ_CHECK(read->size() == 1);
    const ReadPlacemark &placemark = read->first();
    FUZZ_CHECK(placemark.href == QLatin1String("img/circle.png"));

    const QString values[] = {event.place,    event.date,      event.magnitude, event.depth,
                              event.latitude, event.longitude, filterText};
    if (!std::all_of(std::begin(values), std::end(values), holdsOnlyXmlCharacters))
        return;
    QString name = event.place + QStringLiteral(", ");
    if (!filterText.isEmpty())
        name.remove(filterText);
    FUZZ_CHECK(placemark.id == asXmlAttribute(event.placemarkId()));
    FUZZ_CHECK_DETAIL(placemark.name == asXmlText(name + event.magnitude + QStringLiteral(", ") +
                                                  event.depth + QStringLiteral("km")),
                      fuzzVisible(placemark.name));
    FUZZ_CHECK(placemark.coordinates ==
               asXmlText(event.longitude + QLatin1Char(',') + event.latitude));
    // The balloon is HTML in a CDATA section: a value on one line reads back from its cell.
    if (!event.place.contains(QLatin1Char('\n')) && !event.place.contains(QLatin1Char('\r'))) {
        const QString place = balloonValue(placemark.description, QStringLiteral("Località"));
        FUZZ_CHECK_DETAIL(place == event.place, fuzzVisible(place));
    }
}

// Two events shown, then the first again: one placemark each, in the order first shown, the
// circle on the first and the red stars on the other. Two ids that differ only in characters
// XML cannot hold are one id in the document, so one placemark: a document with two placemarks
// of the same id would be no KML.
void checkView(const EventValues &first, const EventValues &second, const QString &filterText)
{
    PlacemarkView view;
    view.show(first, filterText);
    view.show(second, filterText);
    view.show(first, filterText);
    FUZZ_CHECK(view.contains(first) && view.contains(second));

    const QString document = kmlDocument(view.placemarks());
    QString error;
    const std::optional<QList<ReadPlacemark>> read = readKml(document, &error);
    FUZZ_CHECK_DETAIL(read.has_value(), error + QStringLiteral(" in ") + fuzzVisible(document));
    const bool same = xmlCharactersOf(first.placemarkId()) == xmlCharactersOf(second.placemarkId());
    FUZZ_CHECK_DETAIL(read->size() == (same ? 1 : 2), fuzzVisible(document));
    FUZZ_CHECK(read->first().href == QLatin1String("img/circle.png"));
    if (!same)
        FUZZ_CHECK(read->last().href == QLatin1String("img/red-stars.png"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> pieces = fuzzPieces(fuzzBytes(data, size), 7);
    QStringList values;
    for (const QByteArray &piece : pieces)
        values.append(QString::fromUtf8(piece));
    const EventValues event{values.at(0), values.at(1), values.at(2),
                            values.at(3), values.at(4), values.at(5)};
    const QString &filterText = values.at(6);
    checkPlacemark(event, filterText);

    // Another event from the same values: another place and magnitude, the same time.
    const EventValues other{values.at(2), values.at(1), values.at(0),
                            values.at(5), values.at(3), values.at(4)};
    checkView(event, other, filterText);
    return 0;
}
