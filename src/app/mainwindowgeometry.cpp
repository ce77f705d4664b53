#include "app/mainwindowgeometry.h"

#include "app/windowcontrols.h"
#include "common/framewatch.h"
#include "desktop/windowplacement.h"
#include "settings/twips.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

#include <algorithm>

namespace {

// A window in one of these states keeps the size the window system gives it.
constexpr Qt::WindowStates kSizeLocked =
    Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

// Far beyond any screen, a stored value would overflow the pixels; the window is brought onto
// the screen afterwards.
int pixels(double twips)
{
    constexpr double kFar = 1e6;
    return qRound(std::clamp(twips / kTwipsPerPixel, -kFar, kFar));
}

} // namespace

void MainWindowGeometry::takeWindowAsBuilt()
{
    m_outerHeight = m_window->frameGeometry().height();
    m_storedPlace = m_window->pos();
}

void MainWindowGeometry::setOuterHeight(double twips)
{
    m_outerHeight = pixels(twips);
}

void MainWindowGeometry::setTop(double twips)
{
    m_storedPlace = QPoint(m_storedPlace.value_or(m_window->pos()).x(), pixels(twips));
}

void MainWindowGeometry::setLeft(double twips)
{
    m_storedPlace = QPoint(pixels(twips), m_storedPlace.value_or(m_window->pos()).y());
}

void MainWindowGeometry::place()
{
    QScreen *on = m_storedPlace ? QGuiApplication::screenAt(*m_storedPlace) : nullptr;
    if (!on)
        on = m_window->screen();
    if (!on)
        return;
    // None until the window manager has framed the window. Asking also has the toolkit read the
    // frame afresh, so the move below is made with the frame it knows.
    const WindowGeometry placed =
        placeMainWindow(QSize(heldOuterWidth(on), m_outerHeight), m_storedPlace,
                        FrameWatch::frameMargins(m_window), on->availableGeometry());
    m_window->resize(placed.client.size());
    m_window->move(placed.frame.topLeft());
}

void MainWindowGeometry::holdWidth()
{
    // The user may change the height; the outer width always comes back to the held one.
    const int outerWidth = heldOuterWidth(m_window->screen());
    if (!(m_window->windowState() & kSizeLocked) &&
        m_window->frameGeometry().width() != outerWidth) {
        const int frame = m_window->frameGeometry().width() - m_window->width();
        m_window->resize(outerWidth - frame, m_window->height());
    }
}

WindowPlace MainWindowGeometry::current() const
{
    return {m_window->frameGeometry(), !(m_window->windowState() & kSizeLocked)};
}

int MainWindowGeometry::heldOuterWidth(const QScreen *on) const
{
    const int held = px(kOuterWidth);
    return on ? std::min(held, on->availableGeometry().width()) : held;
}
