#pragma once

#include <QMargins>

#include <functional>

class QWidget;

/// Tells when the window manager has put its frame around a top-level window. Until then the
/// toolkit knows nothing of the frame (a window's frame geometry is its own geometry), so a
/// place worked out before takes no title bar into account.
///
/// On X11 the window manager announces the frame by setting the window's _NET_FRAME_EXTENTS
/// property, as it frames the window before mapping it. Elsewhere the frame shows in the
/// window's own geometry as it is shown, moved or resized. Without a window manager, or under
/// one that neither frames the window nor announces a frame, the call never comes: there is then
/// no frame that placing could know of.
namespace FrameWatch {

/// Calls `framed` once, on the window's thread, when the window manager has framed `window`
/// (to be shown after this call) and the toolkit has taken the frame in: from then on
/// `window->frameGeometry()` includes it. Nothing is called if `window` goes first.
void whenFramed(QWidget *window, std::function<void()> framed);

/// The margins the frame adds around the client area of the top-level `window`, as the toolkit
/// knows them: none before the window manager has framed it.
QMargins frameMargins(const QWidget *window);

} // namespace FrameWatch
