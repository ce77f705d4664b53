/*
 * Gives Event its listed magnitude text and a comparison over every stored field, which the
 * catalog's change detection relies on.
 */
#include "feed/event.h"

QString Event::listedMagnitude() const
{
    // Trimming drops the joining space when the type or the value is empty, so a missing type
    // gives "2.3" rather than " 2.3".
    return (magnitudeType + QLatin1Char(' ') + magnitudeText).trimmed();
}

bool Event::operator==(const Event &other) const
{
    // Every field counts, the line and row included, so an event differing only in author or local
    // time is unequal and changedFields files it under Other.
    return id == other.id && utcTime == other.utcTime && localTime == other.localTime &&
           localTimeText == other.localTimeText && magnitude == other.magnitude &&
           magnitudeText == other.magnitudeText && magnitudeType == other.magnitudeType &&
           place == other.place && point.latitude == other.point.latitude &&
           point.longitude == other.point.longitude && pointRead == other.pointRead &&
           latitudeText == other.latitudeText && longitudeText == other.longitudeText &&
           depth == other.depth && depthText == other.depthText && author == other.author &&
           line == other.line && row == other.row;
}
