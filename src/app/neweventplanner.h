#pragma once

#include "alerts/announcement.h"
#include "alerts/effects.h"
#include "app/alertrules.h"
#include "feed/eventline.h"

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

/// What to do about the events of a reply.
struct NewEventPlan
{
    /// The new events to announce, oldest first: at most the newest three.
    QList<ParsedEvent> events;
    /// New events beyond those three, announced together as "e altri N eventi".
    int more = 0;
    /// The sentences to speak: one per event that may be heard now, then the one about the
    /// others (not in the quiet hours). Empty: nothing is heard.
    QStringList sentences;
    /// The text messages to send: one per event, then the one about the others; none when
    /// messages are off or Textel.exe is missing.
    QStringList messages;
    /// The desktop notifications: one per event, then the one about the others.
    QList<Notification> notifications;
    /// The EventIDs of every new event of the reply, those beyond the three included.
    QStringList newIds;
    /// The status messages: "Nuovo evento: M 3.4 Costa Calabra sud-occidentale" per event,
    /// then the one about the others.
    QStringList statusLines;
    /// The newest event of the reply, new or not: "M 3.4 Norcia (PG), 24/05/2016 10.40.17".
    QString newestSummary;
    Voice voice = Voice::Sound;
    bool autoDisplay = false; ///< show the newest on the map by itself
    QString eventTime;        ///< `LastEventTime` after this reply
    QString announceText;     ///< `AnnounceText` after this reply

    bool isNew() const { return !events.isEmpty(); }
};

/// How many new events of one reply are announced one by one.
inline constexpr int kEventsAnnounced = 3;

/// The sentence about the new events beyond those announced one by one.
QString moreEventsSentence(int more);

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
/// seen by the refreshes before (`firstRefresh`: there were none, and nothing is announced).
/// An event is new when its EventID was never seen: an event withdrawn or moved is not
/// announced again, and every event a reply brings is, once. Only new events the rules find
/// worth an alert are announced, sent and notified; in the quiet hours only the strong ones are
/// heard.
NewEventPlan planNewEvents(const QList<ReplyEvent> &events, const SeenEvents &seen,
                           bool firstRefresh, const NewEventSwitches &switches);

/// Remembers the events seen in this run, the newest announced (`LastEventTime`) and the last
/// announcement sentence (`AnnounceText`), and plans what each reply sets off.
class NewEventPlanner
{
public:
    /// Plans for the events of a reply and remembers them.
    NewEventPlan plan(const QList<ReplyEvent> &events, const NewEventSwitches &switches);

    QString lastEventTime() const { return LastEventTime; }
    QString announceText() const { return AnnounceText; }
    /// The sentence as an announcement left it (shortened and spelled out for the on-line page).
    void setAnnounceText(const QString &text) { AnnounceText = text; }

private:
    SeenEvents m_seen;
    bool m_firstRefresh = true;
    QString LastEventTime;
    QString AnnounceText;
};
