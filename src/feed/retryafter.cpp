#include "feed/retryafter.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <limits>

namespace {

// An HTTP date in one of its three forms, always in GMT; an invalid time when it is none. The
// day of the week is left out: it says nothing the date does not, and a two-digit year read as
// 19yy would not match it.
QDateTime httpDate(const QString &text)
{
    // The English month names of the header, whatever the user's locale.
    const QLocale c = QLocale::c();
    const QString simplified = text.simplified(); // asctime pads a one-digit day with a space
    const qsizetype comma = simplified.indexOf(QLatin1String(", "));
    const QString date =
        comma > 0 ? simplified.mid(comma + 2) : simplified.section(QLatin1Char(' '), 1);
    const QStringList formats = comma > 0
                                    ? QStringList{QStringLiteral("dd MMM yyyy HH:mm:ss 'GMT'"),
                                                  QStringLiteral("dd-MMM-yy HH:mm:ss 'GMT'")}
                                    : QStringList{QStringLiteral("MMM d HH:mm:ss yyyy")};
    for (const QString &format : formats) {
        QDateTime time = c.toDateTime(date, format);
        if (!time.isValid())
            continue;
        // A two-digit year is read as 19yy; a date of this century is the likelier one.
        if (time.date().year() < 1970)
            time = time.addYears(100);
        time.setTimeZone(QTimeZone::utc());
        return time;
    }
    return {};
}

} // namespace

std::optional<qint64> retryAfterSeconds(const QByteArray &value, const QDateTime &nowUtc)
{
    const QByteArray trimmed = value.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (std::all_of(trimmed.cbegin(), trimmed.cend(),
                    [](char c) { return c >= '0' && c <= '9'; })) {
        bool ok = false;
        const qint64 seconds = trimmed.toLongLong(&ok);
        // Too many digits for a number are still a wait far longer than any bound put on it.
        return ok ? seconds : std::numeric_limits<qint64>::max();
    }
    const QDateTime until = httpDate(QString::fromLatin1(trimmed));
    if (!until.isValid())
        return std::nullopt;
    return std::max<qint64>(0, nowUtc.secsTo(until));
}
