#pragma once

#include "alerts/neweventplanner.h"
#include "feed/eventcatalog.h"

#include <QList>

/// Tenths of magnitude by which an event must be revised upward to be told again.
inline constexpr int kRevisionTenths = 3;

/// The notification's summary of a revised event: "Magnitudo rivista: M 4.1 (era 3.8) · 3 km NE
/// Norcia (PG)".
QString revisionSummary(const Event &before, const Event &after);

/// The sentence that tells a revision: "Magnitudo rivista a 4.1 per l'evento delle 10 e 40
/// nella zona di 3 km NE Norcia (PG)".
QString revisionSentence(const Event &after);

/// What the revisions of a refresh (`updates`, the catalog's) set off, as a plan the alert
/// dispatcher carries out.
///
/// An event is told again when, worth an alert under the rules after the change, its magnitude
/// went up by kRevisionTenths tenths or more, or the change (of magnitude or epicentre) made it
/// worth an alert when it was not: one notification that says it is a revision, replacing the
/// event's own when the service still shows it; the sentence through the voice rules (not in
/// the quiet hours, unless strong); a history line. Any other change of magnitude or epicentre
/// only updates the event's notification if it is still shown (Notification::update).
NewEventPlan planRevisions(const QList<EventUpdate> &updates, const NewEventSwitches &switches);
