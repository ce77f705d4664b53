#pragma once

#include <QDateTime>
#include <QHash>

#include <optional>

/// Converts a UTC date and time of day (to the second) into the same instant in local time,
/// by the system's time-zone rules (honours TZ). The result carries no fraction of a second.
QDateTime UtcToLocal(const QDate &date, const QTime &time);

/// Local wall-clock times of many UTC instants, each as UtcToLocal() gives it. Asking the system
/// for every instant costs a look at its time-zone file each time; here the offset is asked at
/// the start of each day the instants fall on, and a day whose offset differs from the next
/// day's (a change of summer time) is asked by the hour, then instant by instant in the hour of
/// the change. Keep one for a batch of conversions: a change of TZ is seen by the next batch.
class LocalTimes
{
public:
    /// The local date and time of `utc`, fraction of a second dropped, as seconds since the
    /// epoch read on a UTC clock.
    qint64 wallClockSeconds(const QDateTime &utc);
    /// The same for an instant given as seconds since the epoch.
    qint64 wallClockSeconds(qint64 utcSeconds);

private:
    // The offset at `utcSeconds` when it holds for the whole span of `length` seconds that
    // starts there; nothing when it changes within.
    std::optional<int> steadyOffset(qint64 spanStart, qint64 length);
    int offsetAt(qint64 utcSeconds);

    QHash<qint64, int> m_offsets; // offset from UTC at an instant, by the instant
    // The last span found steady, [from, to), and its offset.
    qint64 m_steadyFrom = 0;
    qint64 m_steadyTo = 0;
    int m_steadyOffset = 0;
};
