#pragma once

#include <QString>

#include <optional>

/// The map an event is shown on, as chosen in the map menu.
enum class MapProgram
{
    GoogleMaps,  ///< the Google Maps page in the map viewer
    GoogleEarth, ///< the map file (posizione.kml), opened by the desktop's program for .kml
    EventMap,    ///< the map of all events
};

/// The caption of `program` in the map menu and in the settings file: "Google Maps",
/// "Google Earth", "Mappa eventi".
QString mapProgramCaption(MapProgram program);

/// The program whose caption is `caption`; none for a caption no program has.
std::optional<MapProgram> mapProgramNamed(const QString &caption);
