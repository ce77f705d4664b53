#pragma once

#include "feed/event.h"
#include "feed/namedplace.h"

#include <QString>

#include <optional>

/// The tooltip of a row of the event list: the time in UTC, with a home place the distance
/// from it, and the magnitude the event had before the provider revised it, when it did ("Ora
/// UTC: 13/12/2026 03.12.45", "Distanza da Roma: 477 km", "era M 3.8").
QString eventToolTip(const Event &event, const std::optional<NamedPlace> &home,
                     const QString &magnitudeBefore = QString());
