#include "alerts/neweventplanner.h"

#include "feed/pushmessage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <tuple>
#include <vector>

namespace {

QString shortName(const Event &event)
{
    return QStringLiteral("M %1 %2").arg(event.magnitudeText.trimmed(), event.place.trimmed());
}

// The event as a notification's summary names it: "M 2.6 · 2 km N Colonna (RM)".
QString summaryName(const Event &event)
{
    return QStringLiteral("M %1 \u00b7 %2")
        .arg(event.magnitudeText.trimmed(), event.place.trimmed());
}

// The event as it is spoken: "magnitudo 2.6 nella zona di 2 km N Colonna (RM)".
QString spokenName(const Event &event)
{
    return QStringLiteral("magnitudo %1 nella zona di %2")
        .arg(spokenMagnitude(event.listedMagnitude()), spokenZone(event.place));
}

// A finite magnitude, or nothing.
std::optional<double> finiteMagnitude(const Event &event)
{
    return event.magnitude && std::isfinite(*event.magnitude) ? event.magnitude : std::nullopt;
}

// A new event worth an alert, read only as far as choosing among thousands needs.
struct Candidate
{
    int index = 0; // in the reply, newest first
    std::optional<double> magnitude;
    std::optional<double> distance;
    bool picked = false;                // by the rules on their own
    const EarlyReport *early = nullptr; // the report of the same quake, if any
};

// The report of the same quake as `event`, if any.
const EarlyReport *earlyReportOf(const Event &event, const QList<EarlyReport> &early)
{
    if (!event.pointRead)
        return nullptr;
    for (const EarlyReport &report : early) {
        if (sameQuake(report.utcTime, report.point, event.utcTime, event.point))
            return &report;
    }
    return nullptr;
}

// Stronger first: the higher magnitude, then the nearer to home, then the newer; what cannot
// be read comes after what can.
auto strengthKey(const Candidate &c)
{
    return std::tuple(!c.magnitude, -c.magnitude.value_or(0.0), !c.distance,
                      c.distance.value_or(0.0), c.index);
}

bool stronger(const Candidate &a, const Candidate &b)
{
    return strengthKey(a) < strengthKey(b);
}

// More important first: those the rules pick on their own, then the stronger.
bool moreImportant(const Candidate &a, const Candidate &b)
{
    return std::tuple(!a.picked, strengthKey(a)) < std::tuple(!b.picked, strengthKey(b));
}

// Brings the first `count` candidates from `at` on, by `order`, to their places in order and
// returns their events. Only the few wanted are sorted, however many there are.
template <typename Order>
std::vector<Event> takeFirst(std::vector<Candidate> &candidates, size_t at, size_t count,
                             Order order, const QList<Event> &events)
{
    const size_t end = std::min(candidates.size(), at + count);
    std::partial_sort(candidates.begin() + qsizetype(at), candidates.begin() + qsizetype(end),
                      candidates.end(), order);
    std::vector<Event> taken;
    for (; at < end; ++at)
        taken.push_back(events.at(candidates[at].index));
    return taken;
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

QString notWorthReason(const AlertRules &rules, std::optional<double> magnitude,
                       std::optional<double> distanceKm, std::optional<double> listThreshold)
{
    const std::optional<double> least = rules.minMagnitude ? rules.minMagnitude : listThreshold;
    QString reason = magnitude ? QStringLiteral("M %1").arg(*magnitude, 0, 'f', 1)
                               : QStringLiteral("magnitudo non letta");
    if (least)
        reason += QStringLiteral(" sotto %1").arg(*least, 0, 'f', 1);
    if (rules.radiusKm && distanceKm) {
        reason += QStringLiteral(" e ") + distanceText(rules, distanceKm) +
                  QStringLiteral(" (raggio %1 km)").arg(std::lround(*rules.radiusKm));
    }
    return reason;
}

QString moreEventsSentence(int more, const QString &strongest)
{
    return more == 1 ? QStringLiteral("Un altro nuovo evento: %1").arg(strongest)
                     : QStringLiteral("Altri %1 nuovi eventi, il pi\u00f9 forte %2")
                           .arg(QString::number(more), strongest);
}

QString olderEventsLine(int older)
{
    return older == 1
               ? QStringLiteral("1 evento pi\u00f9 vecchio entrato nell'elenco, senza avviso")
               : QStringLiteral("%1 eventi pi\u00f9 vecchi entrati nell'elenco, senza avviso")
                     .arg(older);
}

NewEventPlan planNewEvents(const QList<Event> &events, const SeenEvents &seen,
                           const QDateTime &previousRefresh, const NewEventSwitches &switches,
                           const QList<EarlyReport> &early)
{
    NewEventPlan plan;
    const bool firstRefresh = !previousRefresh.isValid();
    const qint64 announcedFrom =
        firstRefresh ? 0 : previousRefresh.toSecsSinceEpoch() - kAnnouncedBeforeRefreshSeconds;
    const AlertRules &rules = switches.rules;
    std::vector<Candidate> worth;
    if (!events.isEmpty()) {
        const Event &newest = events.first();
        plan.eventTime = newest.localTimeText;
        plan.newestSummary = shortName(newest) + QStringLiteral(", ") + plan.eventTime;
        plan.announceText = announcementSentence(newest);
    }
    // One text for every event of a kind: shared, however many events carry it.
    const QString atStart = QString::fromUtf8(kSilentAtStart);
    const QString late = QString::fromUtf8(kSilentLate);
    for (int i = 0; i < events.size(); ++i) {
        const Event &event = events.at(i);
        if (firstRefresh) {
            plan.silent.insert(event.id, atStart);
            continue;
        }
        if (seen.contains(event.id))
            continue;
        plan.newIds.append(event.id);
        if (event.utcTime.toSecsSinceEpoch() < announcedFrom) {
            ++plan.older;
            plan.silent.insert(event.id, late);
            continue;
        }
        const std::optional<double> magnitude = finiteMagnitude(event);
        std::optional<double> distance = distanceFromHome(rules, event.point);
        if (distance && !std::isfinite(*distance))
            distance.reset();
        if (!isWorthAlerting(rules, magnitude, distance, switches.listThreshold)) {
            plan.silent.insert(event.id,
                               notWorthReason(rules, magnitude, distance, switches.listThreshold));
            continue;
        }
        const EarlyReport *report = early.isEmpty() ? nullptr : earlyReportOf(event, early);
        if (report && report->announced) {
            plan.toldEarly.append(event.id);
            continue;
        }
        worth.push_back(
            {i, magnitude, distance, isPickedByRules(rules, magnitude, distance), report});
    }

    const std::vector<Event> named = takeFirst(worth, 0, kEventsAnnounced, moreImportant, events);
    if (named.empty())
        return plan;
    const std::vector<Event> others =
        takeFirst(worth, named.size(), kOthersListed, stronger, events);
    plan.more = int(worth.size() - named.size());

    // LastEventTime and AnnounceText speak of the newest of the events the alerts name.
    size_t newest = 0;
    for (size_t k = 1; k < named.size() + others.size(); ++k) {
        if (worth[k].index < worth[newest].index)
            newest = k;
    }
    const Event &newestNamed =
        newest < named.size() ? named[newest] : others[newest - named.size()];
    plan.eventTime = newestNamed.localTimeText;
    plan.announceText = announcementSentence(newestNamed);

    const auto urgent = [&](const Candidate &c) {
        return (c.magnitude && *c.magnitude >= switches.criticalFrom) ||
               isNearHome(rules, c.distance);
    };
    const bool messages = switches.messages && switches.textelPresent;
    for (size_t k = 0; k < named.size(); ++k) {
        const Event &event = named[k];
        const Candidate &c = worth[k];
        plan.events.append(event);
        if (maySound(rules, c.magnitude, switches.now))
            plan.sentences.append(announcementSentence(event));
        else
            plan.silent.insert(event.id, QString::fromUtf8(kSilentQuietHours));
        QString line = QStringLiteral("Nuovo evento: ") + shortName(event);
        if (c.early && !c.early->lead.isEmpty())
            line += QStringLiteral(" \u2014 ") + c.early->lead;
        plan.statusLines.append(line);
        if (messages)
            plan.messages.append(messageText(event));
        if (switches.notifications) {
            Notification n = eventNotification(event, switches.criticalFrom);
            n.critical = n.critical || isNearHome(rules, c.distance);
            const QString away = distanceText(rules, c.distance);
            if (!away.isEmpty())
                n.body += QStringLiteral(", ") + away;
            if (c.early)
                n.tag = c.early->tag;
            plan.notifications.append(n);
        }
    }
    if (plan.more > 0) {
        const QString told = moreEventsSentence(plan.more, summaryName(others.front()));
        if (!inQuietHours(rules, switches.now))
            plan.sentences.append(moreEventsSentence(plan.more, spokenName(others.front())));
        plan.statusLines.append(told);
        if (messages)
            plan.messages.append(told);
        if (switches.notifications) {
            QStringList lines;
            for (const Event &event : others)
                lines.append(summaryName(event) + QStringLiteral(", ") + event.localTimeText);
            const int unlisted = plan.more - int(others.size());
            if (unlisted == 1)
                lines.append(QStringLiteral("\u2026e un altro"));
            else if (unlisted > 1)
                lines.append(QStringLiteral("\u2026e altri %1").arg(unlisted));
            const bool critical =
                std::any_of(worth.cbegin() + qsizetype(named.size()), worth.cend(), urgent);
            plan.notifications.append(
                {QString(), told, lines.join(QLatin1Char('\n')), critical, QString()});
        }
    }
    plan.voice = chooseVoice(switches.voice);
    plan.autoDisplay = switches.autoDisplay == Qt::Checked;
    return plan;
}

NewEventPlan NewEventPlanner::plan(const QList<Event> &events, const NewEventSwitches &switches,
                                   const QDateTime &nowUtc, const QList<EarlyReport> &early)
{
    NewEventPlan next = planNewEvents(events, m_seen, m_lastRefresh, switches, early);
    // Every event of a later reply is either seen already or among the new ones.
    if (m_lastRefresh.isNull()) {
        for (const Event &event : events)
            m_seen.insert(event.id);
    } else {
        for (const QString &id : std::as_const(next.newIds))
            m_seen.insert(id);
    }
    m_lastRefresh = nowUtc;
    if (!next.eventTime.isEmpty()) {
        LastEventTime = next.eventTime;
        AnnounceText = next.announceText;
    }
    return next;
}
