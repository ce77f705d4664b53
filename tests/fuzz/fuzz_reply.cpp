// The reply parser on any bytes a service may send: the text is decoded from UTF-8 and
// normalised as the FDSN client does, then parsed with and without a filter word. The events
// read go on to the list rows, the values the maps read back and the data of the map of all
// events, so each of those steps sees every line the parser lets through.

#include "fuzzsupport.h"

#include "feed/eventline.h"
#include "maps/eventmapdata.h"
#include "maps/eventvalues.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUrl>

#include <cstdlib>
#include <ctime>

namespace {

// `part` is `whole` with some events left out, the others in their order.
bool isSubsequence(const QList<Event> &part, const QList<Event> &whole)
{
    qsizetype at = 0;
    for (const Event &event : part) {
        while (at < whole.size() && whole.at(at) != event)
            ++at;
        if (at == whole.size())
            return false;
        ++at;
    }
    return true;
}

// What the parser promises about one reply, whatever the filter word.
void checkReplyShape(const ParsedReply &parsed, const QString &text)
{
    // Every piece between the header and the last LF is either read or named as skipped.
    const qsizetype pieces = text.count(QLatin1Char('\n')) + 1;
    const qsizetype candidates = qMax<qsizetype>(0, pieces - 2);
    FUZZ_CHECK(parsed.count + parsed.skipped.size() == candidates);
    FUZZ_CHECK(parsed.events.size() == parsed.count);
    FUZZ_CHECK(parsed.lines.size() == parsed.listed.size());
    FUZZ_CHECK(isSubsequence(parsed.listed, parsed.events));

    int previous = 1;
    for (const int line : parsed.skipped) {
        FUZZ_CHECK(line > previous && line < pieces);
        previous = line;
    }
    FUZZ_CHECK(parsed.error.isEmpty() == parsed.skipped.isEmpty());

    for (const Event &event : parsed.events) {
        FUZZ_CHECK(!event.id.isEmpty());
        FUZZ_CHECK(event.utcTime.isValid() && event.utcTime == event.localTime);
    }
}

// The event line of each listed event, its list row, and the values the maps show of it: what
// the maps show is what the line shows.
void checkEventLines(const ParsedReply &parsed)
{
    for (qsizetype i = 0; i < parsed.lines.size(); ++i) {
        const QString &line = parsed.lines.at(i);
        const Event &event = parsed.listed.at(i);
        FUZZ_CHECK(event.line == line);
        FUZZ_CHECK(event.row == listRow(line));
        FUZZ_CHECK(!event.row.contains(QLatin1Char('|')));

        const QStringList columns = line.split(QLatin1Char('|'));
        FUZZ_CHECK_DETAIL(columns.size() == 7, fuzzVisible(line));
        const EventValues values = eventValues(event);
        FUZZ_CHECK(values.place == columns.at(1).trimmed());
        FUZZ_CHECK(values.date == columns.at(2).trimmed());
        FUZZ_CHECK(values.magnitude == columns.at(3).trimmed());
        FUZZ_CHECK(values.depth == columns.at(4).trimmed());
    }
}

// The data of the map of all events goes to the page as a script argument: it must read
// back as JSON with one entry per listed event, and a page address that stays on the
// provider's site whatever the EventID holds.
void checkMapData(const ParsedReply &parsed)
{
    const NamedPlace home{QStringLiteral("Roma"), GeoPoint{41.9028, 12.4964}};
    const QDateTime now(QDate(2026, 12, 13), QTime(0, 0), Qt::UTC);
    const QJsonObject data =
        eventMapData(parsed.listed, home, now, QStringLiteral("http://webservices.ingv.it"));

    const QString argument = scriptArgument(data);
    FUZZ_CHECK(!argument.contains(QChar(0x2028)) && !argument.contains(QChar(0x2029)));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(argument.toUtf8(), &error);
    FUZZ_CHECK_DETAIL(error.error == QJsonParseError::NoError, error.errorString());
    const QJsonArray events = document.object().value(QLatin1String("events")).toArray();
    FUZZ_CHECK(events.size() == parsed.listed.size());

    for (qsizetype i = 0; i < events.size(); ++i) {
        const QJsonObject event = events.at(i).toObject();
        FUZZ_CHECK(event.value(QLatin1String("id")).toString() == parsed.listed.at(i).id);
        const QUrl page(event.value(QLatin1String("page")).toString(), QUrl::StrictMode);
        FUZZ_CHECK_DETAIL(page.isValid() && page.host() == QLatin1String("terremoti.ingv.it") &&
                              page.path().startsWith(QLatin1String("/event/")),
                          page.toString());
    }

    // A single text goes the same way, as one quoted string.
    if (!parsed.events.isEmpty()) {
        const QString place = parsed.events.first().place;
        const QJsonDocument quoted = QJsonDocument::fromJson(
            (QLatin1Char('[') + scriptArgument(place) + QLatin1Char(']')).toUtf8(), &error);
        FUZZ_CHECK_DETAIL(error.error == QJsonParseError::NoError, error.errorString());
        FUZZ_CHECK(quoted.array().first().toString() == place);
    }
}

// A word of the newest event's place, as the filter box would hold it.
QString wordOfNewest(const ParsedReply &parsed)
{
    if (parsed.events.isEmpty())
        return {};
    static const QRegularExpression separators(QStringLiteral("[ ,]+"));
    const QStringList words =
        placeColumn(parsed.events.first().place).split(separators, Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : filterWord(words.last());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Local times by one zone's rules whatever the machine's, and no log line per skipped line.
    setenv("TZ", "Europe/Rome", 1);
    tzset();
    QLoggingCategory::setFilterRules(QStringLiteral("tremoria.*.info=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = normaliseReplyText(QString::fromUtf8(fuzzBytes(data, size)));
    FUZZ_CHECK(!text.contains(QLatin1Char('\'')));

    const ParsedReply all = parseReply(text, QString());
    checkReplyShape(all, text);
    FUZZ_CHECK(all.listed == all.events);
    checkEventLines(all);
    checkMapData(all);

    const QString word = wordOfNewest(all);
    if (!word.isEmpty()) {
        const ParsedReply filtered = parseReply(text, word);
        checkReplyShape(filtered, text);
        FUZZ_CHECK(filtered.events == all.events);
        FUZZ_CHECK(filtered.skipped == all.skipped);
        // The newest event holds the word, so it heads the filtered list.
        FUZZ_CHECK_DETAIL(!filtered.listed.isEmpty() &&
                              filtered.listed.first().line == all.events.first().line,
                          fuzzVisible(word));
        checkEventLines(filtered);
    }
    return 0;
}
