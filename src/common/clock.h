#pragma once

#include <QDateTime>

#include <functional>

/// The time the monitor goes by. It is the system's; a test sets its own (setClock) to drive
/// what depends on the hour, the age of an event or the time since the last refresh, without
/// waiting.
namespace Clock {

/// The current time in UTC.
QDateTime nowUtc();
/// The current local time.
QDateTime now();

/// Makes `source` the clock (it answers in UTC); an empty function gives the system's back.
void setClock(std::function<QDateTime()> source);

} // namespace Clock
