#pragma once

#include "alerts/announcement.h"
#include "feed/eventline.h"

#include <QString>

#include <optional>

/// The switches that decide what a new event sets off, as they stand when it is found.
struct NewEventSwitches
{
    VoiceSwitches voice;
    bool messages = false;                      ///< "Attivazione" under "Invia SMS" checked
    bool textelPresent = false;                 ///< "Textel.exe" in the companion folder
    Qt::CheckState autoDisplay = Qt::Unchecked; ///< the "Auto" check box; grey counts as off
};

/// What to do about the newest event of a reply.
struct NewEventPlan
{
    bool isNew = false;
    QString eventTime;              ///< "dd/MM/yyyy hh.mm.ss": how the event is known
    QString announceText;           ///< the sentence about it, built new or not
    Voice voice = Voice::Sound;     ///< how to announce it, when it is new
    std::optional<QString> message; ///< the text message to send, when it is new and allowed
    bool autoDisplay = false;       ///< show it on the map by itself, when it is new
};

/// The plan for `event`, the newest of a reply, when `lastEventTime` is the time of the newest
/// event of the refresh before (empty before the first): an event is new when its local time to
/// the second differs from that one; the first refresh only remembers.
NewEventPlan planNewEvent(const ParsedEvent &event, const QString &lastEventTime,
                          const NewEventSwitches &switches);

/// Remembers the newest event between refreshes (`LastEventTime`) and the last announcement
/// sentence (`AnnounceText`), and plans what each newest event sets off.
class NewEventPlanner
{
public:
    /// Plans for the newest event of a reply and remembers it.
    NewEventPlan plan(const ParsedEvent &event, const NewEventSwitches &switches);

    QString lastEventTime() const { return LastEventTime; }
    QString announceText() const { return AnnounceText; }
    /// The sentence as an announcement left it (shortened and spelled out for the on-line page).
    void setAnnounceText(const QString &text) { AnnounceText = text; }

private:
    QString LastEventTime;
    QString AnnounceText;
};
