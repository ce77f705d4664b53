#pragma once

#include "feed/geo.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

/// One event of a reply, read once by the reader: every consumer takes its values from here
/// and none reads the reply line again. Texts are kept as the reply lists them (apostrophes
/// already normalised), numbers beside them as read.
struct Event
{
    QString id;            ///< the EventID; the local time text when the reply leaves it empty
    QDateTime utcTime;     ///< the origin time, UTC, to the second
    QDateTime localTime;   ///< the same instant, carrying the local offset of that moment
    QString localTimeText; ///< the local time as the list shows it, "dd/MM/yyyy HH.mm.ss"
    /// The magnitude as a number, as QString::toDouble() reads it; none when it does not read.
    std::optional<double> magnitude;
    QString magnitudeText;       ///< the magnitude as listed ("2.3")
    QString magnitudeType;       ///< "ML", "Mw" ...
    QString place;               ///< the place name, whole ("3 km NE Norcia (PG)")
    GeoPoint point;              ///< a coordinate that does not read as a number is 0
    bool pointRead = false;      ///< both coordinates read as numbers
    QString latitudeText;        ///< as listed ("42.6775")
    QString longitudeText;       ///< as listed ("13.2575")
    std::optional<double> depth; ///< kilometres; none when the text does not read
    QString depthText;           ///< as listed ("9.2")
    QString author;              ///< who located it ("SURVEY-INGV")
    /// The event line, the seven columns of the hidden lists joined by "|": magnitude, place
    /// column, date-time column, magnitude column, depth, latitude, longitude.
    QString line;
    QString row; ///< the row the visible list shows: the line without its first field and bars

    /// The magnitude as the list shows it: type, space, value ("ML 2.3").
    QString listedMagnitude() const;

    bool operator==(const Event &other) const;
    bool operator!=(const Event &other) const { return !(*this == other); }
};
Q_DECLARE_METATYPE(Event)
