#include "alerts/pushwatch.h"

#include "alerts/alertrules.h"
#include "alerts/alertslog.h"
#include "common/clock.h"
#include "feed/providers.h"

#include <QUrl>

#include <algorithm>

namespace {

// The magnitude as the notifications of a push write it: "3.4".
QString magnitudeText(const PushedEvent &event)
{
    return QString::number(event.magnitude, 'f', 1);
}

// "CENTRAL ITALY" as words: "Central Italy".
QString regionWords(const QString &region)
{
    QString words = region.trimmed().toLower();
    bool wordStart = true;
    for (QChar &c : words) {
        if (wordStart && c.isLetter())
            c = c.toUpper();
        wordStart = !c.isLetter();
    }
    return words;
}

} // namespace

QString pushPlace(const GeoPoint &point, const QString &region, const QList<NamedPlace> &places)
{
    const NamedPlace *nearest = nullptr;
    double nearestKm = kNearPlaceKm;
    for (const NamedPlace &place : places) {
        const double km = distanceKm(place.point, point);
        if (km <= nearestKm) {
            nearest = &place;
            nearestKm = km;
        }
    }
    if (!nearest)
        return regionWords(region);
    if (nearestKm < 1)
        return nearest->name;
    return QStringLiteral("%1 km da %2").arg(qRound(nearestKm)).arg(nearest->name);
}

QString pushSourceName(const QUrl &address)
{
    const QString host = address.host().toLower();
    if (host == QLatin1String("seismicportal.eu") ||
        host.endsWith(QLatin1String(".seismicportal.eu")))
        return QStringLiteral("EMSC");
    return host;
}

PushWatch::PushWatch(QObject *parent) : QObject(parent) {}

void PushWatch::setService(const QString &service)
{
    m_service = service;
}

QString PushWatch::providerName() const
{
    if (const Provider *provider = providerOf(m_service))
        return provider->name;
    return QUrl(m_service).host();
}

QString PushWatch::tagOf(const Quake &quake)
{
    return QStringLiteral("push:") + quake.event.unid;
}

PushWatch::Quake *PushWatch::known(const PushedEvent &event)
{
    for (Quake &quake : m_quakes) {
        // The centre may publish one quake twice, under two identifiers: it is one quake.
        if (quake.event.unid == event.unid ||
            sameQuake(quake.event.utcTime, quake.event.point, event.utcTime, event.point))
            return &quake;
    }
    return nullptr;
}

bool PushWatch::picked(const PushedEvent &event, const NewEventSwitches &switches) const
{
    std::optional<double> distance = distanceFromHome(switches.rules, event.point);
    return isWorthAlerting(switches.rules, event.magnitude, distance, switches.listThreshold);
}

void PushWatch::take(const PushReading &reading, const QList<Event> &listed)
{
    // A frame skipped has been logged by the channel that read it.
    if (!reading.event)
        return;
    const PushedEvent &pushed = *reading.event;
    const NewEventSwitches switches = m_switches ? m_switches() : NewEventSwitches();
    if (Quake *quake = known(pushed)) {
        // Told before: no sound is made. A newer push of it (not its twin under another
        // identifier) brings the values for what is still to come.
        if (!quake->announced && quake->event.unid == pushed.unid) {
            quake->event = pushed;
            quake->worth = quake->worth || (picked(pushed, switches) && told() < kEventsAnnounced);
        }
        return;
    }
    const PushRelevance relevance =
        pushRelevance(pushed, m_service, switches.listThreshold.value_or(0), Clock::nowUtc());
    if (relevance != PushRelevance::Relevant) {
        qCDebug(lcAlerts) << "push of" << pushed.unid << "left aside:" << int(relevance);
        return;
    }
    for (const Event &event : listed) {
        if (sameQuake(pushed, event)) {
            qCDebug(lcAlerts) << "push of" << pushed.unid << "already listed as" << event.id;
            return;
        }
    }
    Quake quake;
    quake.event = pushed;
    quake.heard = Clock::nowUtc();
    // A swarm, or a service gone mad, is told by the list: a few quakes at a time from pushes,
    // as many as a refresh names one by one.
    quake.worth = picked(pushed, switches) && told() < kEventsAnnounced;
    m_quakes.append(quake);
    tick();
}

void PushWatch::refreshEnded(const QList<Event> &listed)
{
    if (m_asking) {
        m_asking = false;
        for (Quake &quake : m_quakes)
            quake.asksAnswered = quake.asksMade;
    }
    for (qsizetype i = m_quakes.size() - 1; i >= 0; --i) {
        const Quake &quake = m_quakes.at(i);
        const auto found = std::find_if(listed.cbegin(), listed.cend(), [&](const Event &event) {
            return sameQuake(quake.event, event);
        });
        if (found == listed.cend())
            continue;
        if (quake.announced)
            emit note(QStringLiteral("%1 elenca ora il terremoto annunciato secondo %2: M %3 %4")
                          .arg(providerName(), m_source, found->magnitudeText.trimmed(),
                               found->place.trimmed()));
        m_quakes.removeAt(i);
    }
    for (Quake &quake : m_quakes) {
        if (!quake.announced && !quake.noticed && quake.asksAnswered > 0)
            sendNotice(quake);
    }
    tick();
}

void PushWatch::tick()
{
    const QDateTime now = Clock::nowUtc();
    bool due = false;
    for (qsizetype i = m_quakes.size() - 1; i >= 0; --i) {
        Quake &quake = m_quakes[i];
        if (quake.announced) {
            // Kept while the list may still bring it, so that it is not announced twice.
            if (quake.event.utcTime.secsTo(now) > 2 * kPushMaxAge)
                m_quakes.removeAt(i);
            continue;
        }
        const qint64 since = quake.heard.secsTo(now);
        if (!quake.noticed && since >= kEarlyNoticeLatest)
            sendNotice(quake);
        if (quake.asksAnswered == int(kPushAsks.size()) || since >= kPushGiveUp) {
            announceFromPush(quake);
            if (!quake.announced)
                m_quakes.removeAt(i);
            continue;
        }
        due = due || (quake.asksMade < int(kPushAsks.size()) &&
                      since >= kPushAsks[size_t(quake.asksMade)]);
    }
    const bool spaced = !m_lastAsk.isValid() || m_lastAsk.secsTo(now) >= kPushRefreshSpacing;
    if (!due || m_asking || !spaced || !m_ask)
        return;
    // Counted before asking: a refresh that cannot even start ends before the ask returns.
    QList<int> made;
    for (Quake &quake : m_quakes) {
        made.append(quake.asksMade);
        const qint64 since = quake.heard.secsTo(now);
        while (!quake.announced && quake.asksMade < int(kPushAsks.size()) &&
               since >= kPushAsks[size_t(quake.asksMade)])
            ++quake.asksMade;
    }
    const QDateTime lastAsk = m_lastAsk;
    m_asking = true;
    m_lastAsk = now;
    if (m_ask())
        return;
    m_asking = false;
    m_lastAsk = lastAsk;
    for (qsizetype i = 0; i < made.size() && i < m_quakes.size(); ++i)
        m_quakes[i].asksMade = made.at(i);
}

QList<EarlyReport> PushWatch::reports() const
{
    const QDateTime now = Clock::nowUtc();
    const QString provider = providerName();
    QList<EarlyReport> reports;
    for (const Quake &quake : m_quakes) {
        reports.append({quake.event.utcTime, quake.event.point, quake.announced, tagOf(quake),
                        QStringLiteral("%1 %2 s prima di %3")
                            .arg(m_source)
                            .arg(std::max<qint64>(0, quake.heard.secsTo(now)))
                            .arg(provider)});
    }
    return reports;
}

int PushWatch::told() const
{
    return int(std::count_if(m_quakes.cbegin(), m_quakes.cend(),
                             [](const Quake &quake) { return quake.worth && !quake.announced; }));
}

int PushWatch::waiting() const
{
    return int(std::count_if(m_quakes.cbegin(), m_quakes.cend(),
                             [](const Quake &quake) { return !quake.announced; }));
}

void PushWatch::sendNotice(Quake &quake)
{
    quake.noticed = true;
    if (!quake.worth)
        return;
    const NewEventSwitches switches = m_switches ? m_switches() : NewEventSwitches();
    const PushedEvent &pushed = quake.event;
    const QString summary =
        QStringLiteral("M %1 \u00b7 %2")
            .arg(magnitudeText(pushed), pushPlace(pushed.point, pushed.region, m_places));
    const QString body =
        QStringLiteral("Segnalato da %1, in attesa di %2").arg(m_source, providerName());
    emit note(summary + QStringLiteral(" \u2014 ") + body);
    if (!switches.notifications)
        return;
    Notification notification;
    notification.summary = summary;
    notification.body = body;
    notification.critical =
        pushed.magnitude >= switches.criticalFrom ||
        isNearHome(switches.rules, distanceFromHome(switches.rules, pushed.point));
    notification.tag = tagOf(quake);
    emit notice(notification);
}

Event PushWatch::eventOf(const PushedEvent &pushed) const
{
    Event event;
    event.utcTime = pushed.utcTime;
    event.localTime = pushed.utcTime.toLocalTime();
    event.localTimeText = event.localTime.toString(QStringLiteral("dd/MM/yyyy HH.mm.ss"));
    event.magnitude = pushed.magnitude;
    event.magnitudeText = magnitudeText(pushed);
    // "ml", "mw" as the centre writes them; "Ml", "Mw" as the sentences know them.
    event.magnitudeType = pushed.magnitudeType.left(1).toUpper() + pushed.magnitudeType.mid(1);
    event.place =
        pushPlace(pushed.point, pushed.region, m_places) + QStringLiteral(", secondo ") + m_source;
    event.point = pushed.point;
    event.pointRead = true;
    event.depth = pushed.depth;
    event.depthText = QString::number(pushed.depth, 'f', 1);
    event.author = pushed.author;
    return event;
}

void PushWatch::announceFromPush(Quake &quake)
{
    if (!quake.worth)
        return;
    const NewEventSwitches switches = m_switches ? m_switches() : NewEventSwitches();
    // A plan of this one event, as the list's would be after a refresh that found it.
    NewEventPlan plan =
        planNewEvents({eventOf(quake.event)}, SeenEvents(), Clock::nowUtc(), switches);
    if (!plan.isNew())
        return;
    quake.announced = true;
    quake.noticed = true;
    for (Notification &notification : plan.notifications)
        notification.tag = tagOf(quake);
    // The list has no row of it yet: nothing to mark, nothing for the map to show.
    plan.newIds.clear();
    plan.autoDisplay = false;
    emit announce(plan);
}
