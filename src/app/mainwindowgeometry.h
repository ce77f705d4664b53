#pragma once

#include "settings/monitorsettings.h"

#include <QPoint>

#include <optional>

class QMainWindow;
class QScreen;

/// The size and place of the main window: its outer width held at kOuterWidth twips (or the
/// screen's width on a narrower screen), the height the user gives it, and the place an earlier
/// run stored, kept wholly on the screen.
class MainWindowGeometry
{
public:
    explicit MainWindowGeometry(QMainWindow *window) : m_window(window) {}

    /// Starts again from the window as it was built: its height and place stand for the stored
    /// ones that are not read.
    void takeWindowAsBuilt();
    /// The stored outer height, top edge and left edge, in twips.
    void setOuterHeight(double twips);
    void setTop(double twips);
    void setLeft(double twips);
    /// No place was stored: the window opens centred.
    void forgetPlace() { m_storedPlace.reset(); }

    /// Gives the window its size and place on the screen the stored place lies on, else the one
    /// it opens on. Called again once the window manager has framed the window, so that the
    /// title bar and the borders count.
    void place();
    /// Brings the outer width back to the held one, unless the window is minimised, maximised
    /// or full screen.
    void holdWidth();
    /// Where the window stands now, as the settings keep it.
    WindowPlace current() const;

private:
    int heldOuterWidth(const QScreen *on) const;

    QMainWindow *m_window;
    int m_outerHeight = 0;               // the outer height asked for, in pixels
    std::optional<QPoint> m_storedPlace; // the frame's top-left corner; none: centred
};
