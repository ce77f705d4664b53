#pragma once

#include "feed/event.h"
#include "feed/namedplace.h"

#include <QString>

#include <optional>

/// The tooltip of a row of the event list: the time in UTC and, with a home place, the
/// distance from it ("Ora UTC: 13/12/2026 03.12.45", "Distanza da Roma: 477 km").
QString eventToolTip(const Event &event, const std::optional<NamedPlace> &home);
