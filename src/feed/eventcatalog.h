#pragma once

#include "feed/event.h"

#include <QFlags>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

/// A value of an event that may change from one reading of it to the next.
enum class EventField
{
    Magnitude = 0x1, ///< the magnitude or its type
    Place = 0x2,     ///< the place name
    Time = 0x4,      ///< the origin time
    Location = 0x8,  ///< latitude, longitude or depth
    Other = 0x10,    ///< anything else the reply says of it (the author, the local time)
};
Q_DECLARE_FLAGS(EventFields, EventField)
Q_DECLARE_OPERATORS_FOR_FLAGS(EventFields)

/// One event read again with other values: as it was, as it is, and what differs.
struct EventUpdate
{
    Event before;
    Event after;
    EventFields fields;
};

/// What one change of the catalog did. The events are in the order they were given (a
/// reply's: newest first); those removed as they were last known.
struct EventChanges
{
    QList<Event> added;
    QList<EventUpdate> updated;
    QList<Event> removed;

    bool isEmpty() const { return added.isEmpty() && updated.isEmpty() && removed.isEmpty(); }
};

/// The fields in which `after` differs from `before`; none when they are the same.
EventFields changedFields(const Event &before, const Event &after);

/// What takes `before` to `after`, both newest first, each event known by its EventID. Of
/// two events with one EventID the first counts.
EventChanges eventChanges(const QList<Event> &before, const QList<Event> &after);

/// The events the monitor knows, by EventID: the place every reader of events plugs into.
///
/// A refresh hands over every event its reply read (filter or not), newest first, with those
/// the list shows (`listed`, in reply order) and their text order (see textOrderIndices). The
/// catalog tells what changed since the refresh before: one signal per kind of change, each
/// sent only when it has something to tell, then `refreshed` with the whole change set and
/// the catalog already holding the new state. Events that come one at a time between
/// refreshes go through put() and remove(), told by the same three signals.
class EventCatalog : public QObject
{
    Q_OBJECT
public:
    explicit EventCatalog(QObject *parent = nullptr);

    /// Takes a refresh's events (`events`, newest first), those listed and their text order,
    /// and tells what changed. Returns the change set it told.
    EventChanges takeRefresh(QList<Event> events, QList<Event> listed, QList<qsizetype> textOrder);

    /// An event that came between refreshes: added before the first event older than it, or
    /// updated in place. Listed as well when `listed`.
    void put(const Event &event, bool listed = true);
    /// The event `id` is gone; nothing happens for an id the catalog does not hold.
    void remove(const QString &id);

    /// Every event known, newest first.
    const QList<Event> &events() const { return m_events; }
    /// The events the list shows, in reply order.
    const QList<Event> &listed() const { return m_listed; }
    /// The positions in listed() in ascending text order (case ignored).
    const QList<qsizetype> &textOrder() const { return m_textOrder; }
    /// The event `id`, or null. The pointer holds until the catalog next changes.
    const Event *find(const QString &id) const;
    /// True once a refresh has been taken.
    bool hasRefreshed() const { return m_refreshed; }

signals:
    /// Events not known before, newest first.
    void eventsAdded(const QList<Event> &events);
    /// Events known before whose values changed.
    void eventsUpdated(const QList<EventUpdate> &updates);
    /// Events known no longer, as they were last known.
    void eventsRemoved(const QList<Event> &events);
    /// The listed events or their order changed (a refresh, a put or a removal).
    void listingChanged();
    /// A refresh was taken: everything it changed, told after the signals above.
    void refreshed(const EventChanges &changes);

private:
    void tell(const EventChanges &changes);
    // After an event came or went between refreshes: the text order and the index made again,
    // the change told.
    void relist(const EventChanges &changes);
    void reindex();

    QList<Event> m_events;
    QHash<QString, qsizetype> m_byId; // the first event of each EventID in m_events
    QList<Event> m_listed;
    QList<qsizetype> m_textOrder;
    bool m_refreshed = false;
};

Q_DECLARE_METATYPE(EventUpdate)
Q_DECLARE_METATYPE(EventChanges)
