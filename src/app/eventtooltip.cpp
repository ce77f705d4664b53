#include "app/eventtooltip.h"

#include "feed/eventline.h"

#include <cmath>

QString eventToolTip(const Event &event, const AlertRules &rules)
{
    QString text = QStringLiteral("Ora UTC: ") + eventTimeText(event.utcTime);
    const std::optional<double> distance =
        event.pointRead ? distanceFromHome(rules, event.point) : std::nullopt;
    if (distance) {
        text += QStringLiteral("\nDistanza da %1: %2 km")
                    .arg(rules.home->nameInText())
                    .arg(std::lround(*distance));
    }
    return text;
}
