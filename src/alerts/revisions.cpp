#include "alerts/revisions.h"

#include "alerts/alertrules.h"

#include <cmath>

namespace {

std::optional<double> finite(const std::optional<double> &value)
{
    return value && std::isfinite(*value) ? value : std::nullopt;
}

bool worth(const Event &event, const NewEventSwitches &switches)
{
    std::optional<double> distance = distanceFromHome(switches.rules, event.point);
    if (distance && !std::isfinite(*distance))
        distance.reset();
    return isWorthAlerting(switches.rules, finite(event.magnitude), distance,
                           switches.listThreshold);
}

// Whole tenths from `before` to `after`: 3.8 to 4.1 is 3, whatever the binary fractions say.
std::optional<long> tenthsUp(const Event &before, const Event &after)
{
    const std::optional<double> from = finite(before.magnitude);
    const std::optional<double> to = finite(after.magnitude);
    if (!from || !to)
        return std::nullopt;
    return std::lround(*to * 10) - std::lround(*from * 10);
}

} // namespace

QString revisionSummary(const Event &before, const Event &after)
{
    return QStringLiteral("Magnitudo rivista: M %1 (era %2) \u00b7 %3")
        .arg(after.magnitudeText.trimmed(), before.magnitudeText.trimmed(), after.place.trimmed());
}

QString revisionSentence(const Event &after)
{
    // "dd/MM/yyyy hh.mm.ss": hour at 11, minute at 14.
    const int hour = after.localTimeText.mid(11, 2).toInt();
    const int minute = after.localTimeText.mid(14, 2).toInt();
    return QStringLiteral("Magnitudo rivista a %1 per l'evento delle %2 e %3 nella zona di %4")
        .arg(after.magnitudeText.trimmed())
        .arg(hour)
        .arg(minute)
        .arg(spokenZone(after.place));
}

NewEventPlan planRevisions(const QList<EventUpdate> &updates, const NewEventSwitches &switches)
{
    NewEventPlan plan;
    const bool messagesOn = switches.messages && switches.textelPresent;
    for (const EventUpdate &update : updates) {
        if (!(update.fields & (EventField::Magnitude | EventField::Location)))
            continue;
        const Event &after = update.after;
        const bool worthAfter = worth(after, switches);
        const std::optional<long> up = tenthsUp(update.before, after);
        const bool told =
            worthAfter && ((up && *up >= kRevisionTenths) || !worth(update.before, switches));
        Notification notification = eventNotification(after, switches.criticalFrom);
        notification.tag = QStringLiteral("event:") + after.id;
        if (!told) {
            // The notification still shown, if any, shows the values as they now stand.
            notification.update = true;
            if (switches.notifications)
                plan.notifications.append(notification);
            continue;
        }
        plan.events.append(after);
        const QString summary = revisionSummary(update.before, after);
        plan.statusLines.append(summary);
        if (maySound(switches.rules, finite(after.magnitude), switches.now))
            plan.sentences.append(revisionSentence(after));
        if (messagesOn)
            plan.messages.append(summary + QLatin1Char('|') + messageText(after));
        if (switches.notifications) {
            notification.summary = summary;
            notification.critical =
                notification.critical ||
                isNearHome(switches.rules, distanceFromHome(switches.rules, after.point));
            plan.notifications.append(notification);
        }
    }
    plan.voice = chooseVoice(switches.voice);
    return plan;
}
