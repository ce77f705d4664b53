#pragma once

#include "feed/event.h"
#include "feed/namedplace.h"

#include <QString>

#include <optional>

/// The tooltip of a row of the event list: the time in UTC, with a home place the distance
/// from it, the magnitude the event had before the provider revised it, when it did, and why it
/// was not announced, when it was not ("Ora UTC: 13/12/2026 03.12.45", "Distanza da Roma: 477
/// km", "era M 3.8", "Non annunciato: M 2.1 sotto 3.0").
QString eventToolTip(const Event &event, const std::optional<NamedPlace> &home,
                     const QString &magnitudeBefore = QString(),
                     const QString &silentReason = QString());
