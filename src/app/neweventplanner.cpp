#include "app/neweventplanner.h"

NewEventPlan planNewEvent(const ParsedEvent &event, const QString &lastEventTime,
                          const NewEventSwitches &switches)
{
    NewEventPlan plan;
    plan.announceText =
        announcementSentence(event.dateTimeColumn, spokenMagnitude(event.magnitudeColumn),
                             spokenZone(event.record.value(12)));
    plan.eventTime = event.dateTimeColumn.trimmed();
    plan.isNew = !lastEventTime.isEmpty() && lastEventTime != plan.eventTime;
    if (!plan.isNew)
        return plan;
    plan.voice = chooseVoice(switches.voice);
    if (switches.messages && switches.textelPresent)
        plan.message = messageText(event.record, plan.eventTime);
    plan.autoDisplay = switches.autoDisplay == Qt::Checked;
    return plan;
}

NewEventPlan NewEventPlanner::plan(const ParsedEvent &event, const NewEventSwitches &switches)
{
    NewEventPlan next = planNewEvent(event, LastEventTime, switches);
    AnnounceText = next.announceText;
    LastEventTime = next.eventTime;
    return next;
}
