#include "feed/eventline.h"

#include "feed/feedlog.h"
#include "feed/localtime.h"

#include <algorithm>
#include <array>

namespace {

constexpr int kPlaceWidth = 37;
constexpr int kPlaceCut = 34;
constexpr int kDateTimeGap = 8;
constexpr int kMagnitudeWidth = 16;
constexpr int kDepthWidth = 14;
constexpr int kLatitudeWidth = 12;
constexpr int kMinFields = 13;

// Reads a run of digits by position; -1 when the run is short or holds anything else.
int digitsAt(QStringView text, int from, int length)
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

QString tooLong(const char *column, QStringView value, int width)
{
    // All at once: a "%1" inside the value stays as it is. A long value is cut for the caption.
    constexpr int kShown = 40;
    const QString shown =
        value.left(kShown).toString() + (value.size() > kShown ? QStringLiteral("…") : QString());
    return QStringLiteral("%1 \"%2\" oltre %3 caratteri")
        .arg(QString::fromUtf8(column), shown, QString::number(width));
}

} // namespace

QString normaliseReplyText(QString text)
{
    // One pass: an apostrophe after a lower-case vowel accents the vowel ("a'" becomes "à"),
    // any other becomes the acute accent. A vowel accented this way is no longer a plain vowel,
    // so of two apostrophes after it the second becomes the accent ("Forli''": "Forlì´").
    const QChar apostrophe(QLatin1Char('\''));
    qsizetype at = text.indexOf(apostrophe);
    if (at < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    for (; at >= 0; at = text.indexOf(apostrophe, at + 1)) {
        out.append(QStringView(text).sliced(copied, at - copied));
        copied = at + 1;
        const char16_t vowel = out.isEmpty() ? u'\0' : out.back().unicode();
        const char16_t accented = vowel == u'a'   ? u'\u00E0'
                                  : vowel == u'e' ? u'\u00E8'
                                  : vowel == u'i' ? u'\u00EC'
                                  : vowel == u'o' ? u'\u00F2'
                                  : vowel == u'u' ? u'\u00F9'
                                                  : u'\0';
        if (accented != u'\0')
            out.back() = QChar(accented);
        else
            out.append(QChar(0x00B4));
    }
    out.append(QStringView(text).sliced(copied));
    return out;
}

bool hasEventHeader(const QString &text)
{
    return text.contains(QLatin1String("#EventID"));
}

QString filterWord(const QString &filterText)
{
    return filterText.toLower().remove(QLatin1Char(','));
}

namespace {

// Appends `value` and spaces up to `width` characters.
void appendPadded(QString &out, QStringView value, qsizetype width)
{
    out.append(value);
    out.resize(out.size() + width - value.size(), QLatin1Char(' '));
}

// Appends the place column: the name up to its first "(", at most 34 characters, padded.
void appendPlaceColumn(QString &out, QStringView placeName)
{
    const qsizetype bracket = placeName.indexOf(QLatin1Char('('));
    const QStringView name = bracket >= 0 ? placeName.left(bracket) : placeName;
    appendPadded(out, name.left(kPlaceCut), kPlaceWidth);
}

QDateTime utcTimeOf(QStringView field)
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

// Appends `value` as `digits` decimal digits.
void appendDigits(QString &text, int value, int digits)
{
    QChar out[4];
    for (int i = digits - 1; i >= 0; --i, value /= 10)
        out[i] = QLatin1Char(char('0' + value % 10));
    text.append(out, digits);
}

// Appends "dd/MM/yyyy HH.mm.ss", as eventTimeText() writes it, of a wall-clock time given as
// seconds on a UTC clock.
void appendWallClock(QString &out, qint64 seconds)
{
    constexpr qint64 kDay = 24 * 3600;
    const qint64 days = seconds / kDay - (seconds % kDay < 0 ? 1 : 0);
    const int ofDay = int(seconds - days * kDay);
    const QDate date = QDate::fromJulianDay(QDate(1970, 1, 1).toJulianDay() + days);
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    if (year < 1 || year > 9999) {
        out.append(eventTimeText(QDateTime(date, QTime(0, 0).addSecs(ofDay), Qt::UTC)));
        return;
    }
    appendDigits(out, day, 2);
    out.append(QLatin1Char('/'));
    appendDigits(out, month, 2);
    out.append(QLatin1Char('/'));
    appendDigits(out, year, 4);
    out.append(QLatin1Char(' '));
    appendDigits(out, ofDay / 3600, 2);
    out.append(QLatin1Char('.'));
    appendDigits(out, ofDay / 60 % 60, 2);
    out.append(QLatin1Char('.'));
    appendDigits(out, ofDay % 60, 2);
}

// One reply line read: its event line and where its columns stand in it.
struct LineColumns
{
    std::array<QStringView, kMinFields> fields; // the first fields of the reply line
    QString id;
    QDateTime utcTime;
    QDateTime localTime; // read for one line alone
    QString eventLine;
    qsizetype placeAt = 0;
    qsizetype dateTimeAt = 0;
    qsizetype dateTimeSize = 0;
    qsizetype magnitudeAt = 0;

    QStringView placeColumn() const { return QStringView(eventLine).sliced(placeAt, kPlaceWidth); }
    QStringView dateTimeColumn() const
    {
        return QStringView(eventLine).sliced(dateTimeAt, dateTimeSize);
    }
    QStringView magnitudeColumn() const
    {
        return QStringView(eventLine).sliced(magnitudeAt, kMagnitudeWidth);
    }
};

// Splits at "|"; the first kMinFields fields go to `fields`. Returns how many there are.
qsizetype splitFields(QStringView line, std::array<QStringView, kMinFields> &fields)
{
    const QChar *begin = line.data();
    const QChar *end = begin + line.size();
    const QChar *from = begin;
    qsizetype count = 0;
    for (const QChar *c = begin; c != end; ++c) {
        if (*c != QLatin1Char('|'))
            continue;
        if (count < kMinFields)
            fields[size_t(count)] = QStringView(from, c);
        ++count;
        from = c + 1;
    }
    if (count < kMinFields)
        fields[size_t(count)] = QStringView(from, end);
    return count + 1;
}

// Reads a reply line into `c`, its event line written in one piece. The local time comes from
// `batch` when a whole reply is read; for one line alone it is asked once and kept in
// `c.localTime`.
bool readColumns(QStringView line, LocalTimes *batch, LineColumns &c, QString *error)
{
    const qsizetype fieldCount = splitFields(line, c.fields);
    if (fieldCount < kMinFields) {
        *error = QStringLiteral("%1 campi invece di almeno %2").arg(fieldCount).arg(kMinFields);
        return false;
    }
    const auto &f = c.fields;
    c.utcTime = utcTimeOf(f[1]);
    if (!c.utcTime.isValid()) {
        *error = QStringLiteral("data e ora \"%1\" non valide").arg(f[1]);
        return false;
    }
    const qsizetype magnitudeSize = f[9].size() + 1 + f[10].size();
    if (magnitudeSize > kMagnitudeWidth) {
        const QString magnitude = f[9].toString() + QLatin1Char(' ') + f[10].toString();
        *error = tooLong("magnitudo", magnitude, kMagnitudeWidth);
        return false;
    }
    if (f[4].size() > kDepthWidth) {
        *error = tooLong("profondità", f[4], kDepthWidth);
        return false;
    }
    if (f[2].size() > kLatitudeWidth) {
        *error = tooLong("latitudine", f[2], kLatitudeWidth);
        return false;
    }

    const QChar bar(QLatin1Char('|'));
    QString &out = c.eventLine;
    out = QString();
    out.reserve(f[10].size() + kPlaceWidth + 19 + kDateTimeGap + kMagnitudeWidth + kDepthWidth +
                kLatitudeWidth + f[3].size() + 6);
    out.append(f[10]).append(bar);
    c.placeAt = out.size();
    appendPlaceColumn(out, f[12]);
    out.append(bar);
    c.dateTimeAt = out.size();
    if (batch) {
        appendWallClock(out, batch->wallClockSeconds(c.utcTime));
    } else {
        c.localTime = UtcToLocal(c.utcTime.date(), c.utcTime.time());
        appendWallClock(
            out, QDateTime(c.localTime.date(), c.localTime.time(), Qt::UTC).toSecsSinceEpoch());
    }
    out.resize(out.size() + kDateTimeGap, QLatin1Char(' '));
    c.dateTimeSize = out.size() - c.dateTimeAt;
    out.append(bar);
    c.magnitudeAt = out.size();
    out.append(f[9]).append(QLatin1Char(' '));
    appendPadded(out, f[10], kMagnitudeWidth - f[9].size() - 1);
    out.append(bar);
    appendPadded(out, f[4], kDepthWidth);
    out.append(bar);
    appendPadded(out, f[2], kLatitudeWidth);
    out.append(bar).append(f[3]);

    c.id = f[0].trimmed().toString();
    if (c.id.isEmpty())
        c.id = c.dateTimeColumn().trimmed().toString();
    return true;
}

} // namespace

QString placeColumn(const QString &placeName)
{
    QString column;
    appendPlaceColumn(column, placeName);
    return column;
}

QDateTime parseUtcField(const QString &field)
{
    return utcTimeOf(field);
}

QString eventTimeText(const QDateTime &time)
{
    return time.toString(QStringLiteral("dd/MM/yyyy HH.mm.ss"));
}

std::optional<ParsedEvent> parseEvent(const QString &replyLine, QString *error)
{
    LineColumns c;
    if (!readColumns(replyLine, nullptr, c, error))
        return std::nullopt;
    ParsedEvent event;
    event.record = replyLine.split(QLatin1Char('|'));
    event.id = std::move(c.id);
    event.placeColumn = c.placeColumn().toString();
    event.utcTime = c.utcTime;
    event.localTime = c.localTime;
    event.dateTimeColumn = c.dateTimeColumn().toString();
    event.magnitudeColumn = c.magnitudeColumn().toString();
    event.eventLine = std::move(c.eventLine);
    return event;
}

ParsedReply parseReply(const QString &text, const QString &filterWord, int maxEvents)
{
    ParsedReply reply;
    LocalTimes local;
    LineColumns columns;
    const QStringView all(text);
    const qsizetype lineCount = std::min<qsizetype>(all.count(QLatin1Char('\n')), maxEvents);
    reply.lines.reserve(lineCount);
    reply.listed.reserve(lineCount);
    reply.events.reserve(lineCount);
    // The first line is the header; what follows the last LF is never an event.
    qsizetype from = all.indexOf(QLatin1Char('\n'));
    for (int number = 2; from >= 0; ++number) {
        const qsizetype start = from + 1;
        const qsizetype end = all.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            break;
        from = end;
        if (reply.count >= maxEvents) {
            reply.leftOut = int(all.sliced(start).count(QLatin1Char('\n')));
            break;
        }
        const QStringView lineView = all.sliced(start, end - start);
        QString why;
        if (!readColumns(lineView, &local, columns, &why)) {
            qCInfo(lcFeed) << "reply line" << number << "skipped:" << why;
            reply.skipped.append(number);
            continue;
        }
        const QString line = lineView.toString();
        if (filterWord.isEmpty() ||
            columns.placeColumn().toString().toLower().contains(filterWord)) {
            reply.lines.append(std::move(columns.eventLine));
            reply.listed.append({columns.id, line});
        }
        ++reply.count;
        reply.events.append({columns.id, line});
        if (!reply.newest)
            reply.newest = parseEvent(line, &why);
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
    // Every field but the first, joined.
    const QStringView line(eventLine);
    QString row;
    row.reserve(line.size());
    for (qsizetype from = line.indexOf(QLatin1Char('|')) + 1;;) {
        const qsizetype bar = line.indexOf(QLatin1Char('|'), from);
        row.append(line.sliced(from, (bar < 0 ? line.size() : bar) - from));
        if (bar < 0)
            return row;
        from = bar + 1;
    }
}
