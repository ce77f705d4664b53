#include "maps/eventvalues.h"

#include "feed/eventline.h"

EventValues eventValues(const Event &event)
{
    const QChar degree(0x00B0);
    EventValues v;
    v.place = placeColumn(event.place).trimmed();
    v.date = event.localTimeText;
    v.magnitude = event.listedMagnitude();
    v.depth = event.depthText.trimmed();
    v.latitude = QString(event.latitudeText).remove(degree).remove(QLatin1Char('N')).trimmed();
    v.longitude = QString(event.longitudeText).remove(degree).remove(QLatin1Char('E')).trimmed();
    return v;
}
