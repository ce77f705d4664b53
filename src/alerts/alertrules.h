#pragma once

#include "feed/geo.h"
#include "feed/namedplace.h"

#include <QString>
#include <QTime>

#include <optional>

/// Which new events the user wants to hear of, and when the monitor keeps quiet. Empty values
/// keep what the monitor does without rules: every new event of the list is alerted, always
/// aloud.
struct AlertRules
{
    std::optional<double> minMagnitude; ///< "AvvisoMagnitudo"; none: the list's threshold
    std::optional<NamedPlace> home;     ///< "CasaNome", "CasaLat", "CasaLon": where the user lives
    std::optional<double> radiusKm;     ///< "AvvisoRaggioKm": nearer than this always counts
    std::optional<QTime> quietFrom;     ///< "SilenzioDa"
    std::optional<QTime> quietTo;       ///< "SilenzioA"
    double alwaysSoundFrom = 4.0;       ///< "SilenzioSoglia": sounds even in the quiet hours
};

/// The distance of `event` from home in kilometres; nothing without a home place.
std::optional<double> distanceFromHome(const AlertRules &rules, const GeoPoint &event);

/// Whether an event of `magnitude` (nothing when it is not a number) at `distanceKm` from home
/// is alerted: it reaches the rules' magnitude (or the list's `listThreshold` when the rules
/// set none), or it lies within the radius of home. An event whose magnitude cannot be read is
/// alerted.
bool isWorthAlerting(const AlertRules &rules, std::optional<double> magnitude,
                     std::optional<double> distanceKm, std::optional<double> listThreshold);

/// Whether an event at `distanceKm` from home lies within the home radius (never without a
/// radius or a distance).
bool isNearHome(const AlertRules &rules, std::optional<double> distanceKm);

/// Whether the rules pick an event on their own, whatever the list's threshold: it lies within
/// the home radius, or its `magnitude` reaches the rules' own magnitude.
bool isPickedByRules(const AlertRules &rules, std::optional<double> magnitude,
                     std::optional<double> distanceKm);

/// Whether `now` lies in the quiet hours: from `quietFrom` up to (not including) `quietTo`,
/// across midnight when `quietFrom` is later. Without both times, or with equal ones, never.
bool inQuietHours(const AlertRules &rules, const QTime &now);

/// Whether an event of `magnitude` may be heard at `now`: outside the quiet hours always, inside
/// them from `alwaysSoundFrom` up.
bool maySound(const AlertRules &rules, std::optional<double> magnitude, const QTime &now);

/// "a 123 km da Roma" (or "a 123 km da casa" for a home without a name); empty without a
/// distance.
QString distanceText(const AlertRules &rules, std::optional<double> distanceKm);
