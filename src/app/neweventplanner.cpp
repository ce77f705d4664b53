#include "app/neweventplanner.h"

#include <optional>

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

// An EventID as a number: digits only, no leading zero, at most 18; nothing for any other.
std::optional<quint64> idNumber(const QString &id)
{
    if (id.isEmpty() || id.size() > 18 || (id.size() > 1 && id.front() == QLatin1Char('0')))
        return std::nullopt;
    quint64 number = 0;
    for (const QChar c : id) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        number = number * 10 + (c.unicode() - u'0');
    }
    return number;
}

} // namespace

SeenEvents::SeenEvents(const QSet<QString> &ids)
{
    for (const QString &id : ids)
        insert(id);
}

bool SeenEvents::contains(const QString &id) const
{
    const std::optional<quint64> number = idNumber(id);
    return number ? m_numbers.contains(*number) : m_texts.contains(id);
}

void SeenEvents::insert(const QString &id)
{
    if (const std::optional<quint64> number = idNumber(id))
        m_numbers.insert(*number);
    else
        m_texts.insert(id);
}

QString moreEventsSentence(int more)
{
    return more == 1 ? QStringLiteral("e un altro evento")
                     : QStringLiteral("e altri %1 eventi").arg(more);
}

NewEventPlan planNewEvents(const QList<ReplyEvent> &events, const SeenEvents &seen,
                           bool firstRefresh, const NewEventSwitches &switches)
{
    struct Fresh
    {
        ParsedEvent event;
        std::optional<double> magnitude;
        std::optional<double> distance;
    };
    NewEventPlan plan;
    QList<Fresh> fresh; // newest first
    int worthCount = 0;
    ParsedEvent newest;
    bool newestRead = false;
    for (const ReplyEvent &reply : events) {
        const bool isNew = !firstRefresh && !seen.contains(reply.id);
        if (isNew)
            plan.newIds.append(reply.id);
        // Only the newest of the reply and the new ones are read again.
        if (!isNew && newestRead)
            continue;
        QString why;
        const std::optional<ParsedEvent> event = parseEvent(reply.line, &why);
        if (!event)
            continue;
        if (!newestRead) {
            newest = *event;
            newestRead = true;
            plan.eventTime = event->dateTimeColumn.trimmed();
            plan.newestSummary = shortName(*event) + QStringLiteral(", ") + plan.eventTime;
        }
        if (!isNew)
            continue;
        bool isNumber = false;
        const double value = event->record.value(10).toDouble(&isNumber);
        const std::optional<double> magnitude = isNumber ? std::optional(value) : std::nullopt;
        const std::optional<double> distance = distanceFromHome(
            switches.rules, {event->record.value(2).toDouble(), event->record.value(3).toDouble()});
        if (!isWorthAlerting(switches.rules, magnitude, distance, switches.listThreshold))
            continue;
        if (++worthCount <= kEventsAnnounced)
            fresh.append({*event, magnitude, distance});
    }
    plan.more = std::max(0, worthCount - kEventsAnnounced);
    if (fresh.isEmpty()) {
        plan.announceText = newestRead ? sentenceOf(newest) : QString();
        return plan;
    }

    // The newest announced event is what LastEventTime and AnnounceText speak of.
    plan.eventTime = fresh.first().event.dateTimeColumn.trimmed();
    plan.announceText = sentenceOf(fresh.first().event);
    std::reverse(fresh.begin(), fresh.end());
    const bool messages = switches.messages && switches.textelPresent;
    for (const Fresh &f : std::as_const(fresh)) {
        const ParsedEvent &event = f.event;
        const QString time = event.dateTimeColumn.trimmed();
        plan.events.append(event);
        if (maySound(switches.rules, f.magnitude, switches.now))
            plan.sentences.append(sentenceOf(event));
        plan.statusLines.append(QStringLiteral("Nuovo evento: ") + shortName(event));
        if (messages)
            plan.messages.append(messageText(event.record, time));
        if (switches.notifications) {
            Notification n = eventNotification(event.id, event.record, time, switches.criticalFrom);
            const QString away = distanceText(switches.rules, f.distance);
            if (!away.isEmpty())
                n.body += QStringLiteral(", ") + away;
            plan.notifications.append(n);
        }
    }
    if (plan.more > 0) {
        const QString others = moreEventsSentence(plan.more);
        if (!inQuietHours(switches.rules, switches.now))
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
    // Every event of a later reply is either seen already or among the new ones.
    if (m_firstRefresh) {
        for (const ReplyEvent &event : events)
            m_seen.insert(event.id);
    } else {
        for (const QString &id : std::as_const(next.newIds))
            m_seen.insert(id);
    }
    m_firstRefresh = false;
    if (!next.eventTime.isEmpty()) {
        LastEventTime = next.eventTime;
        AnnounceText = next.announceText;
    }
    return next;
}
