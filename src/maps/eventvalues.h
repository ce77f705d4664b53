#pragma once

#include "feed/event.h"

#include <QString>

/// The values of one event that the maps show.
struct EventValues
{
    QString place;     ///< "3 km NE Norcia"
    QString date;      ///< "24/05/2016 10.40.17"
    QString magnitude; ///< "ML 2.3"
    QString depth;     ///< "9.2"
    QString latitude;  ///< "42.6775"
    QString longitude; ///< "13.2575"

    /// "24/05/2016 10.40.17-ML 2.3": what tells one shown event from another.
    QString placemarkId() const { return date + QLatin1Char('-') + magnitude; }
};

/// The values the maps show of `event`, each trimmed: the place as the list cuts it, the local
/// time, the magnitude as listed; "°" and the hemisphere letter (N, E) are dropped from the
/// coordinates.
EventValues eventValues(const Event &event);
