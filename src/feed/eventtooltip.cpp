#include "feed/eventtooltip.h"

#include "feed/eventline.h"

#include <cmath>

QString eventToolTip(const Event &event, const std::optional<NamedPlace> &home,
                     const QString &magnitudeBefore, const QString &silentReason)
{
    QString text = QStringLiteral("Ora UTC: ") + eventTimeText(event.utcTime);
    if (home && event.pointRead) {
        text += QStringLiteral("\nDistanza da %1: %2 km")
                    .arg(home->nameInText())
                    .arg(std::lround(distanceKm(home->point, event.point)));
    }
    if (!magnitudeBefore.isEmpty())
        text += QStringLiteral("\nera M ") + magnitudeBefore;
    if (!silentReason.isEmpty())
        text += QStringLiteral("\nNon annunciato: ") + silentReason;
    return text;
}
