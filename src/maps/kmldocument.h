#pragma once

#include "maps/eventvalues.h"

#include <QHash>
#include <QString>

/// The placemark of one event: 29 lines, each ended by CR LF, then an empty line.
/// The name line leaves out every occurrence of `filterText` (as typed, case-sensitive).
/// Every value is escaped for where it stands: XML in elements and attributes, HTML inside
/// the balloon's CDATA section (which therefore can never be closed early).
/// The icon is "img/circle.png", relative to the KML file: see writeMapIcons().
QString placemarkBlock(const EventValues &event, const QString &filterText);

/// The whole KML file around `placemarks`, with CR LF line ends.
QString kmlDocument(const QString &placemarks);

/// The folder beside the KML file that holds its icons ("img").
inline constexpr char kMapIconFolder[] = "img";

/// Writes the two placemark icons, "circle.png" and "red-stars.png", into `folder` + "img/",
/// where the placemarks' relative addresses find them. Returns false, with *error set, when
/// they cannot be written.
bool writeMapIcons(const QString &folder, QString *error);

/// Removes the icons written by writeMapIcons() and their folder, if it is left empty.
void removeMapIcons(const QString &folder);

/// The placemarks shown so far in the Google Earth view, in the order they were first shown.
/// The newest shown carries the "circle" icon, every other the "red-stars" icon.
class PlacemarkView
{
public:
    /// Shows `event`: a new one is appended, a known one (same id) keeps its place; either
    /// way it becomes the one with the circle.
    void show(const EventValues &event, const QString &filterText);

    void clear();
    bool contains(const EventValues &event) const;

    const QString &placemarks() const { return m_placemarks; }
    void setPlacemarks(const QString &placemarks);

private:
    QString m_placemarks;
    // For text this view made itself: where each event's block starts, by its id attribute,
    // and where the name of the one circle icon stands (-1: none). Text set from outside may
    // hold many circles and is searched instead.
    bool m_indexed = true;
    QHash<QString, qsizetype> m_blockAt;
    qsizetype m_circleAt = -1;
};
