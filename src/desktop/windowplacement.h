#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

/// Where a top-level window stands: its outer rectangle, frame and title bar included, and the
/// client area inside it, both in screen coordinates (device-independent pixels).
struct WindowGeometry
{
    QRect frame;
    QRect client;
};

/// Places the main window on a screen whose free area is `available`. `outer` is the size it
/// asks for, frame included; `stored` the top-left corner of its frame as an earlier run left
/// it (none: the window is centred); `frame` the margins the window manager puts around the
/// client area (none before it has framed the window).
///
/// The frame always lies wholly within `available`: a window taller or wider than the screen
/// is shrunk to it, a stored place is moved as little as needed to bring the whole frame onto
/// the screen.
WindowGeometry placeMainWindow(const QSize &outer, const std::optional<QPoint> &stored,
                               const QMargins &frame, const QRect &available);
