#pragma once

#include <QString>

#include <optional>

/// A place on the Earth, in decimal degrees.
struct GeoPoint
{
    double latitude = 0;
    double longitude = 0;
};

/// The great-circle distance between two places in kilometres (haversine, on a sphere of the
/// Earth's mean radius).
double distanceKm(const GeoPoint &a, const GeoPoint &b);

/// A latitude or a longitude written in decimal degrees with a dot ("42.6775"); nothing for
/// text that is no such number or lies outside -90..90 (`latitude`) or -180..180.
std::optional<double> degreesFromText(const QString &text, bool latitude);
