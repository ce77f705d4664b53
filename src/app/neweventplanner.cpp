#include "app/neweventplanner.h"

namespace {

QString shortName(const ParsedEvent &event)
{
    return QStringLiteral("M %1 %2").arg(event.record.value(10).trimmed(),
                                         event.record.value(12).trimmed());
}

QString sentenceOf(const ParsedEvent &event)
{
    return announcementSentence(event.dateTimeColumn, spokenMagnitude(event.magnitudeColumn),
                                spokenZone(event.record.value(12)));
}

} // namespace

QString moreEventsSentence(int more)
{
    return more == 1 ? QStringLiteral("e un altro evento")
                     : QStringLiteral("e altri %1 eventi").arg(more);
}

NewEventPlan planNewEvents(const QList<ReplyEvent> &events, const QSet<QString> &seen,
                           bool firstRefresh, const NewEventSwitches &switches)
{
    NewEventPlan plan;
    QList<ParsedEvent> fresh; // newest first
    int freshCount = 0;
    ParsedEvent newest;
    for (const ReplyEvent &reply : events) {
        const bool isNew = !firstRefresh && !seen.contains(reply.id);
        if (isNew)
            plan.newIds.append(reply.id);
        // Only the newest of the reply and the new ones announced one by one are read again.
        if (!isNew && !plan.eventTime.isEmpty())
            continue;
        if (isNew && ++freshCount > kEventsAnnounced)
            continue;
        QString why;
        const std::optional<ParsedEvent> event = parseEvent(reply.line, &why);
        if (!event)
            continue;
        if (plan.eventTime.isEmpty()) {
            newest = *event;
            plan.eventTime = event->dateTimeColumn.trimmed();
            plan.newestSummary = shortName(*event) + QStringLiteral(", ") + plan.eventTime;
        }
        if (isNew)
            fresh.append(*event);
    }
    plan.more = std::max(0, freshCount - kEventsAnnounced);
    if (fresh.isEmpty()) {
        plan.announceText = plan.eventTime.isEmpty() ? QString() : sentenceOf(newest);
        return plan;
    }

    // The newest announced event is what LastEventTime and AnnounceText speak of.
    plan.eventTime = fresh.first().dateTimeColumn.trimmed();
    plan.announceText = sentenceOf(fresh.first());
    std::reverse(fresh.begin(), fresh.end());
    plan.events = fresh;
    const bool messages = switches.messages && switches.textelPresent;
    for (const ParsedEvent &event : std::as_const(plan.events)) {
        plan.sentences.append(sentenceOf(event));
        plan.statusLines.append(QStringLiteral("Nuovo evento: ") + shortName(event));
        if (messages)
            plan.messages.append(messageText(event.record, event.dateTimeColumn.trimmed()));
        if (switches.notifications)
            plan.notifications.append(eventNotification(
                event.id, event.record, event.dateTimeColumn.trimmed(), switches.criticalFrom));
    }
    if (plan.more > 0) {
        const QString others = moreEventsSentence(plan.more);
        plan.sentences.append(others);
        plan.statusLines.append(QStringLiteral("Nuovi eventi: ") + others);
        if (messages)
            plan.messages.append(others);
        if (switches.notifications)
            plan.notifications.append(
                {QString(), QStringLiteral("Tremoria: ") + others,
                 QStringLiteral("Nuovi eventi dell'ultimo aggiornamento, oltre ai tre annunciati"),
                 false});
    }
    plan.voice = chooseVoice(switches.voice);
    plan.autoDisplay = switches.autoDisplay == Qt::Checked;
    return plan;
}

NewEventPlan NewEventPlanner::plan(const QList<ReplyEvent> &events,
                                   const NewEventSwitches &switches)
{
    NewEventPlan next = planNewEvents(events, m_seen, m_firstRefresh, switches);
    m_firstRefresh = false;
    for (const ReplyEvent &event : events)
        m_seen.insert(event.id);
    if (!next.eventTime.isEmpty()) {
        LastEventTime = next.eventTime;
        AnnounceText = next.announceText;
    }
    return next;
}
