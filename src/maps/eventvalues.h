#pragma once

#include <QString>

#include <optional>

/// The values of one event line that the maps show.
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

/// Reads the values from an event line ("mag|place|date|magnitude|depth|lat|lon"), each
/// trimmed; "°" and the hemisphere letter (N, E) are dropped from the coordinates.
/// Returns nothing, with *error set, for a line of fewer than seven fields.
std::optional<EventValues> eventValues(const QString &eventLine, QString *error);
