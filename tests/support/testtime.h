#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cmath>

/// The deadlines of the suite grow with the machine: TREMORIA_TEST_SCALE (a number, 1 when
/// unset or unreadable) multiplies them all, so that a busy or slow machine waits longer for
/// the same events instead of failing. Waits end as soon as what they wait for happens; only
/// the time after which a test gives up grows.
inline double testScale()
{
    static const double scale = [] {
        bool ok = false;
        const double value = qEnvironmentVariable("TREMORIA_TEST_SCALE").toDouble(&ok);
        return ok && value >= 1 ? value : 1.0;
    }();
    return scale;
}

/// `milliseconds` of a deadline, as long as this machine needs it.
inline int scaledMs(int milliseconds)
{
    return int(std::lround(milliseconds * testScale()));
}
