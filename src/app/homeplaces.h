#pragma once

#include "feed/geo.h"

#include <QList>
#include <QString>

#include <optional>

/// A place the user can pick as home.
struct NamedPlace
{
    QString name;
    GeoPoint point;
};

/// The Italian provincial capitals shipped with the program, by name.
const QList<NamedPlace> &provincialCapitals();

/// The provincial capital called `name` (letter case ignored); nothing for another name.
std::optional<NamedPlace> capitalNamed(const QString &name);
