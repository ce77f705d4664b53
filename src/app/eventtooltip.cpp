#include "app/eventtooltip.h"

#include "feed/eventline.h"

#include <cmath>

QString eventToolTip(const QString &replyLine, const AlertRules &rules)
{
    QString why;
    const std::optional<ParsedEvent> event = parseEvent(replyLine, &why);
    if (!event)
        return {};
    QString text = QStringLiteral("Ora UTC: ") + eventTimeText(event->utcTime);
    bool latitudeRead = false;
    bool longitudeRead = false;
    const GeoPoint point{event->record.at(2).toDouble(&latitudeRead),
                         event->record.at(3).toDouble(&longitudeRead)};
    const std::optional<double> distance =
        latitudeRead && longitudeRead ? distanceFromHome(rules, point) : std::nullopt;
    if (distance) {
        text += QStringLiteral("\nDistanza da %1: %2 km")
                    .arg(rules.home->nameInText())
                    .arg(std::lround(*distance));
    }
    return text;
}
