#pragma once

#include "alerts/alertrules.h"
#include "alerts/announcement.h"
#include "alerts/effects.h"
#include "feed/event.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

/// The switches that decide what a new event sets off, as they stand when it is found.
struct NewEventSwitches
{
    VoiceSwitches voice;
    bool messages = false;                      ///< "Attivazione" under "Invia SMS" checked
    bool textelPresent = false;                 ///< "Textel.exe" in the companion folder
    Qt::CheckState autoDisplay = Qt::Unchecked; ///< the "Auto" check box; grey counts as off
    bool notifications = true;                  ///< desktop notifications wanted
    double criticalFrom = 4.0;                  ///< magnitude from which they are urgent
    AlertRules rules;                           ///< which events count, and the quiet hours
    std::optional<double> listThreshold;        ///< the list's threshold, when a number
    QTime now = QTime(12, 0);                   ///< the local time of day, for quiet hours
};

/// A quake another source told of before the list had it (see PushWatch).
struct EarlyReport
{
    QDateTime utcTime; ///< its origin, as that source told it
    GeoPoint point;    ///< its epicentre, as that source told it
    /// Announced in full from that source's values: the list's event is not announced again.
    bool announced = false;
    /// The tag of the notification shown of it, which the list's announcement replaces.
    QString tag;
    /// Which source came first and by how much, for the history: "EMSC 14 s prima di INGV".
    QString lead;
};

/// What to do about the events of a reply.
struct NewEventPlan
{
    /// The new events named one by one, the most important first (see planNewEvents): at
    /// most three.
    QList<Event> events;
    /// The new events worth an alert beyond those named, told of together.
    int more = 0;
    /// The events seen for the first time whose origin is too old to announce: listed and
    /// marked as new, not announced.
    int older = 0;
    /// The sentences to speak: one per named event that may be heard now, then the one about
    /// the others (not in the quiet hours). Empty: nothing is heard.
    QStringList sentences;
    /// The text messages to send: one per named event, then the one about the others; none
    /// when messages are off or Textel.exe is missing.
    QStringList messages;
    /// The desktop notifications: one per named event, then the one about the others.
    QList<Notification> notifications;
    /// The EventIDs of every event of the reply seen for the first time, in reply order: those
    /// beyond the three, those not worth an alert and the older ones included.
    QStringList newIds;
    /// The status messages: "Nuovo evento: M 3.4 Costa Calabra sud-occidentale" per named
    /// event, then the sentence about the others.
    QStringList statusLines;
    /// The newest event of the reply, new or not: "M 3.4 Norcia (PG), 24/05/2016 10.40.17".
    QString newestSummary;
    Voice voice = Voice::Sound;
    bool autoDisplay = false; ///< show the newest on the map by itself
    QString eventTime;        ///< `LastEventTime` after this reply
    QString announceText;     ///< `AnnounceText` after this reply
    /// The new events of an early report announced already, in reply order: not announced again.
    QStringList toldEarly;
    /// Why the events of the reply that were new, or seen at the start, were not announced, or
    /// not heard: EventID -> reason ("M 2.1 sotto 3.0 e a 320 km da Roma (raggio 100 km)").
    QHash<QString, QString> silent;

    bool isNew() const { return !events.isEmpty(); }
};

/// How many new events of one reply are named one by one.
inline constexpr int kEventsAnnounced = 3;

/// How many of the other new events the notification about them lists.
inline constexpr int kOthersListed = 5;

/// How long before the previous refresh an event may have happened and still be announced
/// when it is first seen.
inline constexpr qint64 kAnnouncedBeforeRefreshSeconds = 3600;

/// Why an event seen at the start is not announced.
inline constexpr char kSilentAtStart[] = "gi\u00e0 in elenco all'avvio";
/// Why an event announced in the quiet hours was not heard.
inline constexpr char kSilentQuietHours[] = "ore di silenzio: solo notifica";
/// Why an event first seen long after it happened is not announced.
inline constexpr char kSilentLate[] = "entrato nell'elenco pi\u00f9 di un'ora dopo";

/// Why the rules leave out an event of `magnitude` at `distanceKm` from home: "M 2.1 sotto 3.0
/// e a 320 km da Roma (raggio 100 km)", "M 2.1 sotto 3.0" without a home radius.
QString notWorthReason(const AlertRules &rules, std::optional<double> magnitude,
                       std::optional<double> distanceKm, std::optional<double> listThreshold);

/// The sentence about the `more` new events beyond those named one by one, `strongest`
/// telling of the strongest of them: "Altri 3 nuovi eventi, il più forte M 2.6 · 2 km N
/// Colonna (RM)"; for one, "Un altro nuovo evento: M 2.6 · 2 km N Colonna (RM)".
QString moreEventsSentence(int more, const QString &strongest);

/// The history line about `older` events listed without an alert: "12 eventi più vecchi
/// entrati nell'elenco, senza avviso" (one: "1 evento più vecchio entrato nell'elenco, senza
/// avviso").
QString olderEventsLine(int older);

/// The EventIDs seen. INGV's are numbers and are kept as numbers, which a reply of thousands
/// looks up without reading strings; any other is kept as it is.
class SeenEvents
{
public:
    SeenEvents() = default;
    SeenEvents(const QSet<QString> &ids); // NOLINT: a set of texts reads as one of ids
    bool contains(const QString &id) const;
    void insert(const QString &id);

private:
    QSet<quint64> m_numbers;
    QSet<QString> m_texts;
};

/// The plan for the events of a reply (`events`, newest first), when `seen` holds the EventIDs
/// seen by the refreshes before and `previousRefresh` is the UTC time of the last refresh
/// whose reply was read (none: this is the first, and nothing is announced).
///
/// An event is new when its EventID was never seen: an event withdrawn or moved is not
/// announced again, and every event a reply brings is, once. A new event is announced when its
/// origin is no more than an hour before the previous refresh (so an outage still announces
/// what happened during it) and the rules find it worth an alert; in the quiet hours only the
/// strong ones are heard. Older new events are only counted (`older`).
///
/// Of the events announced, three are named one by one, the most important first: those the
/// rules pick on their own (within the home radius, or from the rules' magnitude), then the
/// higher magnitude, then the nearer to home, then the newer. The others are told of in one
/// sentence and one notification that lists the strongest five. A notification is urgent from
/// `criticalFrom` up or for an event within the home radius.
///
/// A new event of the same quake (sameQuake()) as one of the `early` reports is announced as
/// any other, its notification replacing the early one and its history line saying which
/// source came first; when the report was announced in full already, it is not announced again.
NewEventPlan planNewEvents(const QList<Event> &events, const SeenEvents &seen,
                           const QDateTime &previousRefresh, const NewEventSwitches &switches,
                           const QList<EarlyReport> &early = {});

/// Remembers the events seen in this run, the time of the last refresh whose reply was read,
/// the newest announced (`LastEventTime`) and the last announcement sentence (`AnnounceText`),
/// and plans what each reply sets off.
class NewEventPlanner
{
public:
    /// Plans for the events of a reply read at `nowUtc` (with or without events: an empty
    /// reply is a refresh too) and remembers them.
    NewEventPlan plan(const QList<Event> &events, const NewEventSwitches &switches,
                      const QDateTime &nowUtc, const QList<EarlyReport> &early = {});

    /// True once a reply has been planned.
    bool hasRefreshed() const { return m_lastRefresh.isValid(); }
    QString lastEventTime() const { return LastEventTime; }
    QString announceText() const { return AnnounceText; }
    /// The sentence as an announcement left it (shortened and spelled out for the on-line page).
    void setAnnounceText(const QString &text) { AnnounceText = text; }

private:
    SeenEvents m_seen;
    QDateTime m_lastRefresh; // null until the first reply is read
    QString LastEventTime;
    QString AnnounceText;
};
