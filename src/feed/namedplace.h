#pragma once

#include "feed/geo.h"

#include <QString>

/// A place with its name: a provincial capital, or the user's home ("Roma", or an empty name
/// for home typed as coordinates).
struct NamedPlace
{
    QString name;
    GeoPoint point;

    /// The name as a label shows it: the name, or "Casa" for a place without one.
    QString displayName() const;
    /// The name inside a sentence ("a 12 km da Roma"): the name, or "casa" for a place without
    /// one.
    QString nameInText() const;
};
