#include "alerts/alertrules.h"

#include <cmath>

std::optional<double> distanceFromHome(const AlertRules &rules, const GeoPoint &event)
{
    if (!rules.home)
        return std::nullopt;
    return distanceKm(rules.home->point, event);
}

bool isWorthAlerting(const AlertRules &rules, std::optional<double> magnitude,
                     std::optional<double> distanceKm, std::optional<double> listThreshold)
{
    if (!magnitude)
        return true;
    const std::optional<double> least = rules.minMagnitude ? rules.minMagnitude : listThreshold;
    if (!least || *magnitude >= *least)
        return true;
    return isNearHome(rules, distanceKm);
}

bool isNearHome(const AlertRules &rules, std::optional<double> distanceKm)
{
    return rules.radiusKm && distanceKm && *distanceKm <= *rules.radiusKm;
}

bool isPickedByRules(const AlertRules &rules, std::optional<double> magnitude,
                     std::optional<double> distanceKm)
{
    if (isNearHome(rules, distanceKm))
        return true;
    return rules.minMagnitude && magnitude && *magnitude >= *rules.minMagnitude;
}

bool inQuietHours(const AlertRules &rules, const QTime &now)
{
    if (!rules.quietFrom || !rules.quietTo || *rules.quietFrom == *rules.quietTo)
        return false;
    const QTime &from = *rules.quietFrom;
    const QTime &to = *rules.quietTo;
    if (from < to)
        return now >= from && now < to;
    return now >= from || now < to; // across midnight
}

bool maySound(const AlertRules &rules, std::optional<double> magnitude, const QTime &now)
{
    if (!inQuietHours(rules, now))
        return true;
    return magnitude && *magnitude >= rules.alwaysSoundFrom;
}

QString distanceText(const AlertRules &rules, std::optional<double> distanceKm)
{
    if (!distanceKm || !rules.home)
        return {};
    return QStringLiteral("a %1 km da %2")
        .arg(std::lround(*distanceKm))
        .arg(rules.home->nameInText());
}
