#pragma once

#include "feed/namedplace.h"

#include <QList>
#include <QString>

#include <optional>

/// The Italian provincial capitals shipped with the program, by name.
const QList<NamedPlace> &provincialCapitals();

/// The provincial capital called `name` (letter case ignored); nothing for another name.
std::optional<NamedPlace> capitalNamed(const QString &name);
