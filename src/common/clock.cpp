/*
 * Keeps one replaceable time source in a function-local static; while it is empty, every reading
 * falls back to the system's UTC clock.
 */
#include "common/clock.h"

namespace {

std::function<QDateTime()> &source()
{
    static std::function<QDateTime()> clock;
    return clock;
}

} // namespace

QDateTime Clock::nowUtc()
{
    return source() ? source()().toUTC() : QDateTime::currentDateTimeUtc();
}

QDateTime Clock::now()
{
    return nowUtc().toLocalTime();
}

void Clock::setClock(std::function<QDateTime()> clock)
{
    source() = std::move(clock);
}
