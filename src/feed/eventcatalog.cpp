/*
 * Keeps the known events newest first, the subset that is listed, and the text order of the listed
 * lines, and tells listeners what changed. A full refresh goes through takeRefresh, which diffs
 * the old events against the new by EventID; single edits go through put and remove, which change
 * the lists in place and share relist to rebuild the text order. m_byId maps each id to its first
 * position in m_events and is rebuilt after every change. Signals go out as added, updated,
 * removed, then listingChanged.
 */
#include "feed/eventcatalog.h"

#include "feed/listorder.h"

#include <QSet>

#include <algorithm>

// Each group compares the texts as listed, not the numbers read from them, so "2.30" after "2.3"
// counts as a Magnitude change.
EventFields changedFields(const Event &before, const Event &after)
{
    EventFields fields;
    if (before.magnitudeText != after.magnitudeText || before.magnitudeType != after.magnitudeType)
        fields |= EventField::Magnitude;
    if (before.place != after.place)
        fields |= EventField::Place;
    if (before.utcTime != after.utcTime)
        fields |= EventField::Time;
    if (before.latitudeText != after.latitudeText || before.longitudeText != after.longitudeText ||
        before.depthText != after.depthText)
        fields |= EventField::Location;
    // What the four leave out: the author, and the local time of an instant that is the same
    // (the zone's rules changed).
    if (!fields && before != after)
        fields |= EventField::Other;
    return fields;
}

namespace {

// The position of the first event of each EventID.
QHash<QString, qsizetype> firstById(const QList<Event> &events)
{
    QHash<QString, qsizetype> byId;
    byId.reserve(events.size());
    for (qsizetype i = 0; i < events.size(); ++i) {
        // A repeated id keeps its earliest position: with ids A, B, A the map holds A at 0 and B
        // at 1.
        if (!byId.contains(events.at(i).id))
            byId.insert(events.at(i).id, i);
    }
    return byId;
}

} // namespace

// Only the first event of each id on either side is compared, so later duplicates are never
// reported; added and updated follow the order of `after`, removed that of `before`.
EventChanges eventChanges(const QList<Event> &before, const QList<Event> &after)
{
    EventChanges changes;
    const QHash<QString, qsizetype> was = firstById(before);
    QSet<QString> seen;
    seen.reserve(after.size());
    for (const Event &event : after) {
        if (seen.contains(event.id))
            continue;
        seen.insert(event.id);
        const auto old = was.constFind(event.id);
        if (old == was.cend()) {
            changes.added.append(event);
            continue;
        }
        const Event &previous = before.at(old.value());
        if (const EventFields fields = changedFields(previous, event))
            changes.updated.append({previous, event, fields});
    }
    // A vanished id that appeared twice in `before` is reported once.
    QSet<QString> told;
    for (const Event &event : before) {
        if (!seen.contains(event.id) && !told.contains(event.id)) {
            told.insert(event.id);
            changes.removed.append(event);
        }
    }
    return changes;
}

EventCatalog::EventCatalog(QObject *parent) : QObject(parent) {}

EventChanges EventCatalog::takeRefresh(QList<Event> events, QList<Event> listed,
                                       QList<qsizetype> textOrder)
{
    // The diff has to be taken against the old events before they are replaced.
    const EventChanges changes = eventChanges(m_events, events);
    m_events = std::move(events);
    m_listed = std::move(listed);
    m_textOrder = std::move(textOrder);
    m_refreshed = true;
    // The index is rebuilt before any signal, so a handler calling find sees the new positions.
    reindex();
    tell(changes);
    emit listingChanged();
    emit refreshed(changes);
    return changes;
}

void EventCatalog::put(const Event &event, bool listed)
{
    EventChanges changes;
    if (const Event *known = find(event.id)) {
        const EventFields fields = changedFields(*known, event);
        // An identical event changes nothing and emits no signal.
        if (!fields)
            return;
        changes.updated.append({*known, event, fields});
        // Only the first copy of the id in m_events is replaced, since m_byId points there, while
        // every listed copy is.
        m_events[m_byId.value(event.id)] = event;
        for (Event &shown : m_listed) {
            if (shown.id == event.id)
                shown = event;
        }
    } else {
        changes.added.append(event);
        // The new event goes before the first one not newer than it: with times 10, 8, 5 a new 8
        // lands at position 1, ahead of the old 8.
        const auto newer = [&event](const Event &other) { return other.utcTime > event.utcTime; };
        const auto at = std::find_if_not(m_events.cbegin(), m_events.cend(), newer);
        m_events.insert(at - m_events.cbegin(), event);
        if (listed) {
            const auto shownAt = std::find_if_not(m_listed.cbegin(), m_listed.cend(), newer);
            m_listed.insert(shownAt - m_listed.cbegin(), event);
        }
    }
    relist(changes);
}

void EventCatalog::remove(const QString &id)
{
    const Event *known = find(id);
    if (!known)
        return;
    EventChanges changes;
    changes.removed.append(*known);
    const auto sameId = [&id](const Event &event) { return event.id == id; };
    // Every copy of the id goes, though only the first is reported.
    m_events.removeIf(sameId);
    m_listed.removeIf(sameId);
    relist(changes);
}

void EventCatalog::relist(const EventChanges &changes)
{
    QStringList lines;
    lines.reserve(m_listed.size());
    for (const Event &shown : std::as_const(m_listed))
        lines.append(shown.line);
    // After a single edit the text order is rebuilt from the listed lines; takeRefresh instead
    // takes it ready-made.
    m_textOrder = textOrderIndices(lines);
    reindex();
    tell(changes);
    emit listingChanged();
}

const Event *EventCatalog::find(const QString &id) const
{
    const auto at = m_byId.constFind(id);
    // The pointer is into m_events, so the next edit of the catalog can leave it dangling.
    return at == m_byId.cend() ? nullptr : &m_events.at(at.value());
}

void EventCatalog::tell(const EventChanges &changes)
{
    // Groups with nothing in them emit nothing.
    if (!changes.added.isEmpty())
        emit eventsAdded(changes.added);
    if (!changes.updated.isEmpty())
        emit eventsUpdated(changes.updated);
    if (!changes.removed.isEmpty())
        emit eventsRemoved(changes.removed);
}

void EventCatalog::reindex()
{
    m_byId = firstById(m_events);
}
