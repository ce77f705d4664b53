#pragma once

#include <QByteArray>

/// The desktop's feedback for a launch (a busy cursor, a "starting" entry in a panel) when the
/// process it launched shows no window of its own: a second start that hands its command to the
/// running monitor and ends. On X11 the launcher names the launch in $DESKTOP_STARTUP_ID and
/// keeps its feedback until the first window of the launch is mapped or a "remove" message
/// for that id is broadcast; without it, each "Aggiorna" from the menu would leave the busy
/// cursor turning until the desktop gives up.
namespace LaunchFeedback {

/// The startup-notification message that ends the launch `startupId`: "remove: ID=" and the
/// id, with its spaces, double quotes and backslashes escaped by a backslash.
QByteArray removeMessage(const QByteArray &startupId);

/// Ends the launch $DESKTOP_STARTUP_ID names by broadcasting its "remove" message on the X
/// display of $DISPLAY. Without the variable, or without a display that can be reached,
/// nothing happens. It blocks for one round trip to the display server.
void complete();

} // namespace LaunchFeedback
