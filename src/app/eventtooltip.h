#pragma once

#include "app/alertrules.h"

#include <QString>

/// The tooltip of a row of the event list for its reply line: the time in UTC and, with a home
/// place, the distance from it ("Ora UTC: 13/12/2026 03.12.45", "Distanza da Roma: 477 km").
/// Empty for a line that cannot be read.
QString eventToolTip(const QString &replyLine, const AlertRules &rules);
