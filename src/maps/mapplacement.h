#pragma once

#include <QRect>
#include <QSize>

/// Where a map window goes on a screen whose free area is `available`, beside the main window
/// whose frame is `mainFrame` and whose strip of controls (the one with "Aggiorna") is `strip`,
/// both in screen coordinates (a null strip: nothing to keep clear). Returns the map window's
/// outer rectangle, frame included.
///
/// The map window lies wholly on the screen and never over the strip: it stays above, below,
/// left or right of it, shrunk where the room there is smaller than `wanted`. Of the places
/// that qualify it takes the one that keeps the most of the wanted size, then the one that
/// covers the least of the main window, then the one nearest the middle of the screen.
QRect placeMapWindow(const QSize &wanted, const QRect &available, const QRect &mainFrame,
                     const QRect &strip);

/// True when a map window whose outer rectangle is `frame` lies wholly within `available` and
/// clear of `strip`.
bool isClearOfStrip(const QRect &frame, const QRect &available, const QRect &strip);
