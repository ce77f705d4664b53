#include "feed/localtime.h"

#include <optional>

namespace {

constexpr qint64 kDay = 24 * 3600;
constexpr qint64 kHour = 3600;

qint64 floorTo(qint64 seconds, qint64 step)
{
    const qint64 q = seconds / step;
    return (q - (seconds % step < 0 ? 1 : 0)) * step;
}

} // namespace

QDateTime UtcToLocal(const QDate &date, const QTime &time)
{
    const QTime whole(time.hour(), time.minute(), time.second());
    return QDateTime(date, whole, Qt::UTC).toLocalTime();
}

qint64 LocalTimes::wallClockSeconds(const QDateTime &utc)
{
    return wallClockSeconds(utc.toSecsSinceEpoch());
}

qint64 LocalTimes::wallClockSeconds(qint64 seconds)
{
    // Replies come in order of time: the span of the last instant usually holds this one too.
    if (seconds >= m_steadyFrom && seconds < m_steadyTo)
        return seconds + m_steadyOffset;
    // No zone changes its offset twice within a day, nor within an hour.
    for (const qint64 span : {kDay, kHour}) {
        const qint64 from = floorTo(seconds, span);
        if (const std::optional<int> offset = steadyOffset(from, span)) {
            m_steadyFrom = from;
            m_steadyTo = from + span;
            m_steadyOffset = *offset;
            return seconds + *offset;
        }
    }
    return seconds + offsetAt(seconds);
}

std::optional<int> LocalTimes::steadyOffset(qint64 spanStart, qint64 length)
{
    const int offset = offsetAt(spanStart);
    if (offsetAt(spanStart + length) != offset)
        return std::nullopt;
    return offset;
}

int LocalTimes::offsetAt(qint64 utcSeconds)
{
    const auto known = m_offsets.constFind(utcSeconds);
    if (known != m_offsets.cend())
        return *known;
    const int offset =
        QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::UTC).toLocalTime().offsetFromUtc();
    m_offsets.insert(utcSeconds, offset);
    return offset;
}
