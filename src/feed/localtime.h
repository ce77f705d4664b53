#pragma once

#include <QDateTime>

/// Converts a UTC date and time of day (to the second) into the same instant in local time,
/// by the system's time-zone rules (honours TZ). The result carries no fraction of a second.
QDateTime UtcToLocal(const QDate &date, const QTime &time);
