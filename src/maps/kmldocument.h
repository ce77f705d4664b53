#pragma once

#include "eventvalues.h"

#include <QString>

/// Host that serves the placemark icons "circle.png" and "red-stars.png" under "/img/".
inline constexpr char kIconHost[] = "www.dalbren.it";

/// The placemark of one event: 29 lines, each ended by CR LF, then an empty line.
/// The name line leaves out every occurrence of `filterText` (as typed, case-sensitive).
/// Every value is escaped for where it stands: XML in elements and attributes, HTML inside
/// the balloon's CDATA section (which therefore can never be closed early).
QString placemarkBlock(const EventValues &event, const QString &filterText,
                       const QString &iconHost = QLatin1String(kIconHost));

/// The whole KML file around `placemarks`, with CR LF line ends.
QString kmlDocument(const QString &placemarks);

/// The placemarks shown so far in the Google Earth view, in the order they were first shown.
/// The newest shown carries the "circle" icon, every other the "red-stars" icon.
class PlacemarkView
{
public:
    /// Shows `event`: a new one is appended, a known one (same id) keeps its place; either
    /// way it becomes the one with the circle.
    void show(const EventValues &event, const QString &filterText);

    void clear() { m_placemarks.clear(); }
    bool contains(const EventValues &event) const;

    const QString &placemarks() const { return m_placemarks; }
    void setPlacemarks(const QString &placemarks) { m_placemarks = placemarks; }

private:
    QString m_placemarks;
};
