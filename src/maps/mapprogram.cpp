#include "maps/mapprogram.h"

#include <array>

namespace {

constexpr std::array kPrograms{MapProgram::GoogleMaps, MapProgram::GoogleEarth,
                               MapProgram::EventMap};

} // namespace

QString mapProgramCaption(MapProgram program)
{
    switch (program) {
    case MapProgram::GoogleMaps:
        return QStringLiteral("Google Maps");
    case MapProgram::GoogleEarth:
        return QStringLiteral("Google Earth");
    case MapProgram::EventMap:
        return QStringLiteral("Mappa eventi");
    }
    return {};
}

std::optional<MapProgram> mapProgramNamed(const QString &caption)
{
    for (const MapProgram program : kPrograms) {
        if (mapProgramCaption(program) == caption)
            return program;
    }
    return std::nullopt;
}
