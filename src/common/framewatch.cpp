#include "common/framewatch.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One call waiting for the frame of one window; it goes with the window, or once it has called.
class FrameWaiter : public QObject
{
public:
    FrameWaiter(QWidget *window, std::function<void()> framed)
        : QObject(window), m_window(window), m_framed(std::move(framed))
    {
        window->installEventFilter(this);
        all().push_back(this);
    }

    ~FrameWaiter() override
    {
        std::vector<FrameWaiter *> &waiters = all();
        waiters.erase(std::remove(waiters.begin(), waiters.end(), this), waiters.end());
    }

    // Every waiter of the application's thread.
    static std::vector<FrameWaiter *> &all()
    {
        static std::vector<FrameWaiter *> waiters;
        return waiters;
    }

    QWidget *window() const { return m_window; }

    // The frame is there. The toolkit takes it in when it handles the event that told of it,
    // which may come after this: the call waits for the event loop's next turn.
    void framed()
    {
        if (!m_framed)
            return;
        m_window->removeEventFilter(this);
        QTimer::singleShot(0, m_window, std::move(m_framed));
        m_framed = nullptr;
        deleteLater();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (watched == m_window &&
            (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) &&
            m_window->isVisible() && m_window->frameGeometry() != m_window->geometry())
            framed();
        return false;
    }

private:
    QWidget *m_window;
    std::function<void()> m_framed;
};

// Hears the X server's property changes before the toolkit handles them. It lives as long as
// the application, as a child of it.
class FrameExtentsFilter : public QObject, public QAbstractNativeEventFilter
{
public:
    // Made on first use in an X11 application; nothing on any other platform.
    static void ensure()
    {
        static QPointer<FrameExtentsFilter> filter;
        if (filter || QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (xcb_connection_t *connection = x11 ? x11->connection() : nullptr)
            filter = new FrameExtentsFilter(connection);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (m_atom == XCB_ATOM_NONE || eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *change = static_cast<const xcb_property_notify_event_t *>(message);
        if (change->atom != m_atom || change->state != XCB_PROPERTY_NEW_VALUE)
            return false;
        // A copy: a waiter leaves the list only later, but the list is not walked while it
        // changes.
        const std::vector<FrameWaiter *> waiters = FrameWaiter::all();
        for (FrameWaiter *waiter : waiters) {
            if (waiter->window()->internalWinId() == change->window)
                waiter->framed();
        }
        return false;
    }

private:
    explicit FrameExtentsFilter(xcb_connection_t *connection)
        : QObject(QCoreApplication::instance())
    {
        const char name[] = "_NET_FRAME_EXTENTS";
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
        if (reply)
            m_atom = reply->atom;
        std::free(reply);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    xcb_atom_t m_atom = XCB_ATOM_NONE;
};

} // namespace

void FrameWatch::whenFramed(QWidget *window, std::function<void()> framed)
{
    FrameExtentsFilter::ensure();
    new FrameWaiter(window, std::move(framed));
}

QMargins FrameWatch::frameMargins(const QWidget *window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}
