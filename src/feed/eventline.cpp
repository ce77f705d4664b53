#include "feed/eventline.h"

#include "feed/feedlog.h"
#include "feed/localtime.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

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

namespace {

// Appends `text` normalised. One pass: an apostrophe after a lower-case vowel accents the vowel
// ("a'" becomes "à"), any other becomes the acute accent. A vowel accented this way is no
// longer a plain vowel, so of two apostrophes after it the second becomes the accent ("Forli''":
// "Forlì´"). A line feed is no vowel, so a reply normalised whole or line by line is the same.
void appendNormalised(QString &out, QStringView text)
{
    const QChar apostrophe(QLatin1Char('\''));
    qsizetype copied = 0;
    for (qsizetype at = text.indexOf(apostrophe); at >= 0; at = text.indexOf(apostrophe, at + 1)) {
        out.append(text.sliced(copied, at - copied));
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
    out.append(text.sliced(copied));
}

} // namespace

QString normaliseReplyText(QString text)
{
    if (!text.contains(QLatin1Char('\'')))
        return text;
    QString out;
    out.reserve(text.size());
    appendNormalised(out, text);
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

// Writes `text` at `to`; returns where the writing ends.
QChar *put(QChar *to, QStringView text)
{
    return std::copy(text.begin(), text.end(), to);
}

// Writes `value` and spaces up to `width` characters.
QChar *putPadded(QChar *to, QStringView value, qsizetype width)
{
    return std::fill_n(put(to, value), width - value.size(), QLatin1Char(' '));
}

// Writes the place column: the name up to its first "(", at most 34 characters, padded.
QChar *putPlaceColumn(QChar *to, QStringView placeName)
{
    const qsizetype bracket = placeName.indexOf(QLatin1Char('('));
    const QStringView name = bracket >= 0 ? placeName.left(bracket) : placeName;
    return putPadded(to, name.left(kPlaceCut), kPlaceWidth);
}

// Writes `value` as `digits` decimal digits.
QChar *putDigits(QChar *to, int value, int digits)
{
    for (int i = digits - 1; i >= 0; --i, value /= 10)
        to[i] = QLatin1Char(char('0' + value % 10));
    return to + digits;
}

constexpr qint64 kDaySeconds = 24 * 3600;

// The UTC time of field 1 ("yyyy-MM-ddThh:mm:ss", any fraction ignored) as seconds since the
// epoch; nothing when the text does not hold a date and time.
std::optional<qint64> utcSecondsOf(QStringView field)
{
    const int year = digitsAt(field, 0, 4);
    const QDate date(year, digitsAt(field, 5, 2), digitsAt(field, 8, 2));
    const int hour = digitsAt(field, 11, 2);
    const int minute = digitsAt(field, 14, 2);
    const int second = digitsAt(field, 17, 2);
    // A year that is not four digits reads as -1, which is a valid year to QDate.
    if (year < 0 || !date.isValid() || !QTime::isValid(hour, minute, second))
        return std::nullopt;
    const qint64 days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    return days * kDaySeconds + hour * 3600 + minute * 60 + second;
}

// The wall-clock text "dd/MM/yyyy HH.mm.ss", as eventTimeText() writes it, of a time given as
// seconds on a UTC clock. The date part is kept for the day it was made for: the events of a
// reply come many to a day.
class WallClockText
{
public:
    void set(qint64 seconds)
    {
        const qint64 days = seconds / kDaySeconds - (seconds % kDaySeconds < 0 ? 1 : 0);
        m_ofDay = int(seconds - days * kDaySeconds);
        if (days == m_day)
            return;
        const QDate date = QDate::fromJulianDay(QDate(1970, 1, 1).toJulianDay() + days);
        int year = 0;
        int month = 0;
        int day = 0;
        date.getDate(&year, &month, &day);
        if (year < 1 || year > 9999) {
            // Written whole by QDateTime, and never kept.
            m_day = std::numeric_limits<qint64>::min();
            m_text = eventTimeText(QDateTime(date, QTime(0, 0).addSecs(m_ofDay), Qt::UTC));
            m_whole = true;
            return;
        }
        m_day = days;
        m_text.resize(11);
        QChar *to = putDigits(m_text.data(), day, 2);
        *to++ = QLatin1Char('/');
        to = putDigits(to, month, 2);
        *to++ = QLatin1Char('/');
        to = putDigits(to, year, 4);
        *to = QLatin1Char(' ');
        m_whole = false;
    }

    qsizetype size() const { return m_text.size() + (m_whole ? 0 : 8); }

    QChar *write(QChar *to) const
    {
        to = put(to, m_text);
        if (m_whole)
            return to;
        to = putDigits(to, m_ofDay / 3600, 2);
        *to++ = QLatin1Char('.');
        to = putDigits(to, m_ofDay / 60 % 60, 2);
        *to++ = QLatin1Char('.');
        return putDigits(to, m_ofDay % 60, 2);
    }

private:
    qint64 m_day = std::numeric_limits<qint64>::min();
    int m_ofDay = 0;
    QString m_text; // the date part and a space, or the whole text
    bool m_whole = false;
};

// One reply line read: its event line and where its columns stand in it.
struct LineColumns
{
    std::array<QStringView, kMinFields> fields; // the first fields of the reply line
    QString id;
    qint64 utcSeconds = 0;
    qint64 wallSeconds = 0; // the local wall-clock time, as seconds on a UTC clock
    QString eventLine;
    WallClockText wallClock;
    qsizetype dateTimeAt = 0;
    qsizetype dateTimeSize = 0;

    QStringView dateTimeColumn() const
    {
        return QStringView(eventLine).sliced(dateTimeAt, dateTimeSize);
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
// `batch` when a whole reply is read; for one line alone it is asked of the system.
bool readColumns(QStringView line, LocalTimes *batch, LineColumns &c, QString *error)
{
    const qsizetype fieldCount = splitFields(line, c.fields);
    if (fieldCount < kMinFields) {
        *error = QStringLiteral("%1 campi invece di almeno %2").arg(fieldCount).arg(kMinFields);
        return false;
    }
    const auto &f = c.fields;
    const std::optional<qint64> utcSeconds = utcSecondsOf(f[1]);
    if (!utcSeconds) {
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
    c.utcSeconds = *utcSeconds;
    if (batch) {
        c.wallSeconds = batch->wallClockSeconds(c.utcSeconds);
    } else {
        const QDateTime utc = QDateTime::fromSecsSinceEpoch(c.utcSeconds, Qt::UTC);
        const QDateTime local = UtcToLocal(utc.date(), utc.time());
        c.wallSeconds = QDateTime(local.date(), local.time(), Qt::UTC).toSecsSinceEpoch();
    }
    c.wallClock.set(c.wallSeconds);
    const QChar bar(QLatin1Char('|'));
    const qsizetype size = f[10].size() + kPlaceWidth + c.wallClock.size() + kDateTimeGap +
                           kMagnitudeWidth + kDepthWidth + kLatitudeWidth + f[3].size() + 6;
    c.eventLine = QString(size, Qt::Uninitialized);
    QChar *const begin = c.eventLine.data();
    QChar *to = put(begin, f[10]);
    *to++ = bar;
    to = putPlaceColumn(to, f[12]);
    *to++ = bar;
    c.dateTimeAt = to - begin;
    to = std::fill_n(c.wallClock.write(to), kDateTimeGap, QLatin1Char(' '));
    c.dateTimeSize = to - begin - c.dateTimeAt;
    *to++ = bar;
    to = put(to, f[9]);
    *to++ = QLatin1Char(' ');
    to = putPadded(to, f[10], kMagnitudeWidth - f[9].size() - 1);
    *to++ = bar;
    to = putPadded(to, f[4], kDepthWidth);
    *to++ = bar;
    to = putPadded(to, f[2], kLatitudeWidth);
    *to++ = bar;
    to = put(to, f[3]);
    Q_ASSERT(to == begin + size);

    c.id = f[0].trimmed().toString();
    if (c.id.isEmpty())
        c.id = c.dateTimeColumn().trimmed().toString();
    return true;
}

// A number as QString::toDouble() reads it; nothing when it does not. The form every reply
// writes, digits with a sign and a decimal point ("-12.5"), is read without the locale's
// machinery, which cost as much as the rest of an event: both round correctly, so the value is
// the same. Any other form goes to QString::toDouble().
std::optional<double> numberIn(QStringView text)
{
    constexpr qsizetype kLongest = 24; // far from any overflow: no exponent is taken here
    const qsizetype size = text.size();
    if (size > 0 && size <= kLongest) {
        std::array<char, kLongest> ascii{};
        qsizetype at = 0;
        const auto digitsFrom = [&](qsizetype from) {
            while (at < size && text[at] >= u'0' && text[at] <= u'9')
                ++at;
            return at - from;
        };
        if (text[0] == u'-' || text[0] == u'+')
            ++at;
        const qsizetype first = at;
        bool plain = digitsFrom(at) > 0;
        if (plain && at < size && text[at] == u'.') {
            ++at;
            plain = digitsFrom(at) > 0;
        }
        if (plain && at == size) {
            for (qsizetype i = 0; i < size; ++i)
                ascii[size_t(i)] = char(text[i].unicode());
            double value = 0;
            // from_chars takes a minus but no plus.
            const char *begin = ascii.data() + (text[0] == u'+' ? first : 0);
            const auto [end, error] = std::from_chars(begin, ascii.data() + size, value);
            if (error == std::errc() && end == ascii.data() + size)
                return value;
        }
    }
    bool isNumber = false;
    const double value = text.toDouble(&isNumber);
    return isNumber ? std::optional(value) : std::nullopt;
}

// The typed event of a line read into `c`; its event line is taken from `c`.
Event eventOf(LineColumns &c)
{
    const auto &f = c.fields;
    Event event;
    event.id = std::move(c.id);
    event.utcTime = QDateTime::fromSecsSinceEpoch(c.utcSeconds, Qt::UTC);
    event.localTime = QDateTime::fromSecsSinceEpoch(c.utcSeconds, Qt::OffsetFromUTC,
                                                    int(c.wallSeconds - c.utcSeconds));
    event.localTimeText = c.dateTimeColumn().trimmed().toString();
    event.magnitude = numberIn(f[10]);
    event.magnitudeText = f[10].toString();
    event.magnitudeType = f[9].toString();
    event.place = f[12].toString();
    const std::optional<double> latitude = numberIn(f[2]);
    const std::optional<double> longitude = numberIn(f[3]);
    event.point = {latitude.value_or(0.0), longitude.value_or(0.0)};
    event.pointRead = latitude && longitude;
    event.latitudeText = f[2].toString();
    event.longitudeText = f[3].toString();
    event.depth = numberIn(f[4]);
    event.depthText = f[4].toString();
    event.author = f[5].toString();
    event.line = std::move(c.eventLine);
    event.row = listRow(event.line);
    return event;
}

} // namespace

QString placeColumn(const QString &placeName)
{
    QString column(kPlaceWidth, Qt::Uninitialized);
    putPlaceColumn(column.data(), placeName);
    return column;
}

QString eventTimeText(const QDateTime &time)
{
    return time.toString(QStringLiteral("dd/MM/yyyy HH.mm.ss"));
}

std::optional<Event> parseEvent(const QString &replyLine, QString *error)
{
    LineColumns c;
    if (!readColumns(replyLine, nullptr, c, error))
        return std::nullopt;
    return eventOf(c);
}

bool placeMatches(QStringView placeName, const QString &filterWord)
{
    // The whole name, its province in brackets included, as the user reads it in the reply;
    // commas do not count, as in the word.
    return filterWord.isEmpty() ||
           placeName.toString().toLower().remove(QLatin1Char(',')).contains(filterWord);
}

ParsedReply parseReply(const QString &text, const QString &filterWord, int maxEvents)
{
    ParsedReply reply;
    LocalTimes local;
    LineColumns columns;
    QString normalised; // the line being read, when it holds an apostrophe
    const QStringView all(text);
    // Reply lines run to 120 characters and more: room for one in every 100, more if needed.
    const qsizetype lineCount = std::min<qsizetype>(all.size() / 100 + 1, maxEvents);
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
        QStringView lineView = all.sliced(start, end - start);
        if (lineView.contains(QLatin1Char('\''))) {
            normalised.resize(0);
            appendNormalised(normalised, lineView);
            lineView = normalised;
        }
        QString why;
        if (!readColumns(lineView, &local, columns, &why)) {
            qCInfo(lcFeed) << "reply line" << number << "skipped:" << why;
            reply.skipped.append(number);
            continue;
        }
        const bool listed = filterWord.isEmpty() || placeMatches(columns.fields[12], filterWord);
        ++reply.count;
        reply.events.append(eventOf(columns));
        if (listed) {
            reply.listed.append(reply.events.constLast());
            reply.lines.append(reply.events.constLast().line);
        }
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
    // Every field but the first, joined: the characters after the first "|" but the bars.
    const QStringView line(eventLine);
    const qsizetype first = line.indexOf(QLatin1Char('|'));
    QString row(line.size() - first - 1, Qt::Uninitialized);
    QChar *out = row.data();
    for (const QChar c : line.sliced(first + 1)) {
        if (c != QLatin1Char('|'))
            *out++ = c;
    }
    row.truncate(out - row.constData());
    return row;
}
