#include "feed/eventline.h"

#include "feed/feedlog.h"
#include "feed/localtime.h"

#include <algorithm>

namespace {

constexpr int kPlaceWidth = 37;
constexpr int kPlaceCut = 34;
constexpr int kDateTimeGap = 8;
constexpr int kMagnitudeWidth = 16;
constexpr int kDepthWidth = 14;
constexpr int kLatitudeWidth = 12;
constexpr int kMinFields = 13;

// Reads a run of digits by position; -1 when the run is short or holds anything else.
int digitsAt(const QString &text, int from, int length)
{
    if (text.size() < from + length)
        return -1;
    int value = 0;
    for (int i = from; i < from + length; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// Pads a column to its width; a value longer than the width cannot form the column.
std::optional<QString> padded(const QString &value, int width)
{
    if (value.size() > width)
        return std::nullopt;
    return value.leftJustified(width);
}

QString tooLong(const char *column, const QString &value, int width)
{
    // All at once: a "%1" inside the value stays as it is. A long value is cut for the caption.
    constexpr int kShown = 40;
    const QString shown = value.size() > kShown ? value.left(kShown) + QStringLiteral("…") : value;
    return QStringLiteral("%1 \"%2\" oltre %3 caratteri")
        .arg(QString::fromUtf8(column), shown, QString::number(width));
}

} // namespace

QString normaliseReplyText(QString text)
{
    static const std::pair<const char *, QChar> accents[] = {
        {"a'", QChar(0x00E0)}, {"e'", QChar(0x00E8)}, {"i'", QChar(0x00EC)},
        {"o'", QChar(0x00F2)}, {"u'", QChar(0x00F9)},
    };
    for (const auto &[plain, accented] : accents)
        text.replace(QLatin1String(plain), QString(accented));
    text.replace(QLatin1Char('\''), QChar(0x00B4));
    return text;
}

bool hasEventHeader(const QString &text)
{
    return text.contains(QLatin1String("#EventID"));
}

QString filterWord(const QString &filterText)
{
    return filterText.toLower().remove(QLatin1Char(','));
}

QString placeColumn(const QString &placeName)
{
    const int bracket = placeName.indexOf(QLatin1Char('('));
    const QString name = bracket >= 0 ? placeName.left(bracket) : placeName;
    return name.left(kPlaceCut).leftJustified(kPlaceWidth);
}

QDateTime parseUtcField(const QString &field)
{
    const int year = digitsAt(field, 0, 4);
    const QDate date(year, digitsAt(field, 5, 2), digitsAt(field, 8, 2));
    const int hour = digitsAt(field, 11, 2);
    const int minute = digitsAt(field, 14, 2);
    const int second = digitsAt(field, 17, 2);
    // A year that is not four digits reads as -1, which is a valid year to QDate.
    if (year < 0 || !date.isValid() || !QTime::isValid(hour, minute, second))
        return {};
    return QDateTime(date, QTime(hour, minute, second), Qt::UTC);
}

QString eventTimeText(const QDateTime &time)
{
    return time.toString(QStringLiteral("dd/MM/yyyy HH.mm.ss"));
}

std::optional<ParsedEvent> parseEvent(const QString &replyLine, QString *error)
{
    ParsedEvent event;
    event.record = replyLine.split(QLatin1Char('|'));
    const EventRecord &f = event.record;
    if (f.size() < kMinFields) {
        *error = QStringLiteral("%1 campi invece di almeno %2").arg(f.size()).arg(kMinFields);
        return std::nullopt;
    }
    event.id = f.at(0).trimmed();

    event.placeColumn = placeColumn(f.at(12));

    const QDateTime utc = parseUtcField(f.at(1));
    if (!utc.isValid()) {
        *error = QStringLiteral("data e ora \"%1\" non valide").arg(f.at(1));
        return std::nullopt;
    }
    event.utcTime = utc;
    event.localTime = UtcToLocal(utc.date(), utc.time());
    event.dateTimeColumn = eventTimeText(event.localTime) + QString(kDateTimeGap, QLatin1Char(' '));

    event.magnitudeColumn = f.at(9) + QLatin1Char(' ') + f.at(10);
    const std::optional<QString> magnitude = padded(event.magnitudeColumn, kMagnitudeWidth);
    const std::optional<QString> depth = padded(f.at(4), kDepthWidth);
    const std::optional<QString> latitude = padded(f.at(2), kLatitudeWidth);
    if (!magnitude) {
        *error = tooLong("magnitudo", event.magnitudeColumn, kMagnitudeWidth);
        return std::nullopt;
    }
    if (!depth) {
        *error = tooLong("profondità", f.at(4), kDepthWidth);
        return std::nullopt;
    }
    if (!latitude) {
        *error = tooLong("latitudine", f.at(2), kLatitudeWidth);
        return std::nullopt;
    }
    event.magnitudeColumn = *magnitude;
    if (event.id.isEmpty())
        event.id = event.dateTimeColumn.trimmed();

    const QChar bar(QLatin1Char('|'));
    event.eventLine = f.at(10) + bar + event.placeColumn + bar + event.dateTimeColumn + bar +
                      *magnitude + bar + *depth + bar + *latitude + bar + f.at(3);
    return event;
}

ParsedReply parseReply(const QString &text, const QString &filterWord, int maxEvents)
{
    ParsedReply reply;
    const QStringList pieces = text.split(QLatin1Char('\n'));
    // Piece 0 is the header; the last piece follows the last LF and is never an event.
    for (qsizetype i = 1; i + 1 < pieces.size(); ++i) {
        if (reply.count >= maxEvents) {
            reply.leftOut = int(pieces.size() - 1 - i);
            break;
        }
        QString why;
        std::optional<ParsedEvent> event = parseEvent(pieces.at(i), &why);
        if (!event) {
            qCInfo(lcFeed) << "reply line" << i + 1 << "skipped:" << why;
            reply.skipped.append(int(i + 1));
            continue;
        }
        if (event->placeColumn.toLower().contains(filterWord)) {
            reply.lines.append(event->eventLine);
            reply.listed.append({event->id, pieces.at(i)});
        }
        ++reply.count;
        reply.events.append({event->id, pieces.at(i)});
        if (!reply.newest)
            reply.newest = std::move(*event);
    }
    reply.error = skippedLinesText(reply.skipped);
    return reply;
}

QString leftOutText(int listed, int leftOut)
{
    if (leftOut <= 0)
        return {};
    return QStringLiteral("Risposta troppo lunga: elencati i primi %1 eventi, %2 righe tralasciate")
        .arg(listed)
        .arg(leftOut);
}

QString skippedLinesText(const QList<int> &skipped)
{
    if (skipped.isEmpty())
        return {};
    if (skipped.size() == 1)
        return QStringLiteral("Riga %1 della risposta non valida, saltata").arg(skipped.first());
    // A few are named; a reply that is mostly broken is summed up.
    constexpr int kNamed = 5;
    QStringList named;
    for (int i = 0; i < std::min<qsizetype>(skipped.size(), kNamed); ++i)
        named.append(QString::number(skipped.at(i)));
    const qsizetype others = skipped.size() - named.size();
    const QString list =
        others > 0 ? named.join(QStringLiteral(", ")) + QStringLiteral(" e altre %1").arg(others)
                   : named.mid(0, named.size() - 1).join(QStringLiteral(", ")) +
                         QStringLiteral(" e ") + named.last();
    return QStringLiteral("Righe %1 della risposta non valide, saltate").arg(list);
}

QString listRow(const QString &eventLine)
{
    const qsizetype bar = eventLine.indexOf(QLatin1Char('|'));
    QString row = eventLine.mid(bar + 1);
    row.remove(QLatin1Char('|'));
    return row;
}
