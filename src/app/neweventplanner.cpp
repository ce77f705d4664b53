#include "app/neweventplanner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <tuple>
#include <vector>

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

// The event as a notification's summary names it: "M 2.6 · 2 km N Colonna (RM)".
QString summaryName(const ParsedEvent &event)
{
    return QStringLiteral("M %1 \u00b7 %2")
        .arg(event.record.value(10).trimmed(), event.record.value(12).trimmed());
}

// The event as it is spoken: "magnitudo 2.6 nella zona di 2 km N Colonna (RM)".
QString spokenName(const ParsedEvent &event)
{
    return QStringLiteral("magnitudo %1 nella zona di %2")
        .arg(spokenMagnitude(event.magnitudeColumn), spokenZone(event.record.value(12)));
}

// The fields of a reply line that choose among new events: 1 time, 2 latitude, 3 longitude,
// 10 magnitude. Fewer fields than an event line has: nothing.
constexpr int kFieldsRead = 13;
using Fields = std::array<QStringView, kFieldsRead>;

std::optional<Fields> fieldsOf(QStringView line)
{
    Fields fields;
    int count = 0;
    qsizetype from = 0;
    for (qsizetype bar = line.indexOf(QLatin1Char('|')); bar >= 0 && count < kFieldsRead;
         bar = line.indexOf(QLatin1Char('|'), from)) {
        fields[size_t(count++)] = line.sliced(from, bar - from);
        from = bar + 1;
    }
    if (count < kFieldsRead - 1)
        return std::nullopt;
    if (count == kFieldsRead - 1)
        fields[size_t(count)] = line.sliced(from);
    return fields;
}

// A finite number, or nothing.
std::optional<double> numberOf(QStringView field)
{
    bool isNumber = false;
    const double value = field.toDouble(&isNumber);
    return isNumber && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

// A new event worth an alert, read only as far as choosing among thousands needs.
struct Candidate
{
    int index = 0; // in the reply, newest first
    std::optional<double> magnitude;
    std::optional<double> distance;
    bool picked = false; // by the rules on their own
};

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
// reads each whole. A candidate whose line cannot be read is dropped and the next one takes
// its place. Only the few wanted are sorted and read, however many there are.
template <typename Order>
std::vector<ParsedEvent> readFirst(std::vector<Candidate> &candidates, size_t at, size_t count,
                                   Order order, const QList<ReplyEvent> &events)
{
    std::vector<ParsedEvent> read;
    while (read.size() < count && at < candidates.size()) {
        const size_t end = std::min(candidates.size(), at + (count - read.size()));
        std::partial_sort(candidates.begin() + qsizetype(at), candidates.begin() + qsizetype(end),
                          candidates.end(), order);
        for (; at < end; ++at) {
            QString why;
            std::optional<ParsedEvent> event =
                parseEvent(events.at(candidates[at].index).line, &why);
            if (!event) {
                // The rest is put in order again without it.
                candidates[at] = candidates.back();
                candidates.pop_back();
                break;
            }
            read.push_back(std::move(*event));
        }
    }
    return read;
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

NewEventPlan planNewEvents(const QList<ReplyEvent> &events, const SeenEvents &seen,
                           const QDateTime &previousRefresh, const NewEventSwitches &switches)
{
    NewEventPlan plan;
    const bool firstRefresh = !previousRefresh.isValid();
    const qint64 announcedFrom =
        firstRefresh ? 0 : previousRefresh.toSecsSinceEpoch() - kAnnouncedBeforeRefreshSeconds;
    const AlertRules &rules = switches.rules;
    std::vector<Candidate> worth;
    bool newestRead = false;
    for (int i = 0; i < events.size(); ++i) {
        const ReplyEvent &reply = events.at(i);
        if (!newestRead) {
            QString why;
            if (const std::optional<ParsedEvent> newest = parseEvent(reply.line, &why)) {
                newestRead = true;
                plan.eventTime = newest->dateTimeColumn.trimmed();
                plan.newestSummary = shortName(*newest) + QStringLiteral(", ") + plan.eventTime;
                plan.announceText = sentenceOf(*newest);
            }
        }
        if (firstRefresh || seen.contains(reply.id))
            continue;
        plan.newIds.append(reply.id);
        const std::optional<Fields> fields = fieldsOf(reply.line);
        if (!fields)
            continue;
        const Fields &f = *fields;
        const QDateTime origin = parseUtcField(f[1].toString());
        if (!origin.isValid())
            continue;
        if (origin.toSecsSinceEpoch() < announcedFrom) {
            ++plan.older;
            continue;
        }
        const std::optional<double> magnitude = numberOf(f[10]);
        std::optional<double> distance =
            distanceFromHome(rules, {f[2].toDouble(), f[3].toDouble()});
        if (distance && !std::isfinite(*distance))
            distance.reset();
        if (!isWorthAlerting(rules, magnitude, distance, switches.listThreshold))
            continue;
        worth.push_back({i, magnitude, distance, isPickedByRules(rules, magnitude, distance)});
    }

    const std::vector<ParsedEvent> named =
        readFirst(worth, 0, kEventsAnnounced, moreImportant, events);
    if (named.empty())
        return plan;
    const std::vector<ParsedEvent> others =
        readFirst(worth, named.size(), kOthersListed, stronger, events);
    plan.more = int(worth.size() - named.size());

    // LastEventTime and AnnounceText speak of the newest of the events the alerts name.
    size_t newest = 0;
    for (size_t k = 1; k < named.size() + others.size(); ++k) {
        if (worth[k].index < worth[newest].index)
            newest = k;
    }
    const ParsedEvent &newestNamed =
        newest < named.size() ? named[newest] : others[newest - named.size()];
    plan.eventTime = newestNamed.dateTimeColumn.trimmed();
    plan.announceText = sentenceOf(newestNamed);

    const auto urgent = [&](const Candidate &c) {
        return (c.magnitude && *c.magnitude >= switches.criticalFrom) ||
               isNearHome(rules, c.distance);
    };
    const bool messages = switches.messages && switches.textelPresent;
    for (size_t k = 0; k < named.size(); ++k) {
        const ParsedEvent &event = named[k];
        const Candidate &c = worth[k];
        const QString time = event.dateTimeColumn.trimmed();
        plan.events.append(event);
        if (maySound(rules, c.magnitude, switches.now))
            plan.sentences.append(sentenceOf(event));
        plan.statusLines.append(QStringLiteral("Nuovo evento: ") + shortName(event));
        if (messages)
            plan.messages.append(messageText(event.record, time));
        if (switches.notifications) {
            Notification n = eventNotification(event.id, event.record, time, switches.criticalFrom);
            n.critical = n.critical || isNearHome(rules, c.distance);
            const QString away = distanceText(rules, c.distance);
            if (!away.isEmpty())
                n.body += QStringLiteral(", ") + away;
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
            for (const ParsedEvent &event : others)
                lines.append(summaryName(event) + QStringLiteral(", ") +
                             event.dateTimeColumn.trimmed());
            const int unlisted = plan.more - int(others.size());
            if (unlisted == 1)
                lines.append(QStringLiteral("\u2026e un altro"));
            else if (unlisted > 1)
                lines.append(QStringLiteral("\u2026e altri %1").arg(unlisted));
            const bool critical =
                std::any_of(worth.cbegin() + qsizetype(named.size()), worth.cend(), urgent);
            plan.notifications.append({QString(), told, lines.join(QLatin1Char('\n')), critical});
        }
    }
    plan.voice = chooseVoice(switches.voice);
    plan.autoDisplay = switches.autoDisplay == Qt::Checked;
    return plan;
}

NewEventPlan NewEventPlanner::plan(const QList<ReplyEvent> &events,
                                   const NewEventSwitches &switches, const QDateTime &nowUtc)
{
    NewEventPlan next = planNewEvents(events, m_seen, m_lastRefresh, switches);
    // Every event of a later reply is either seen already or among the new ones.
    if (m_lastRefresh.isNull()) {
        for (const ReplyEvent &event : events)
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
