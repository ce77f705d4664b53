#include "alerts/dbusnotifier.h"

#include "alerts/alertslog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>

#include <QVariantMap>
#include <algorithm>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCallTimeout = 10000;

// The "urgency" hint the desktop notification service reads: 1 normal, 2 critical.
constexpr uchar kNormal = 1;
constexpr uchar kCritical = 2;

} // namespace

DbusNotifier::DbusNotifier(QObject *parent) : QObject(parent) {}

void DbusNotifier::listen()
{
    if (m_listening)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    m_listening = bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                              SLOT(onActionInvoked(uint, QString))) &&
                  bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"),
                              this, SLOT(onClosed(uint, uint)));
}

void DbusNotifier::notify(const Notification &notification)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcAlerts) << "no session bus for notifications";
        // Reported from the event loop, as a failure of the service would be.
        QMetaObject::invokeMethod(
            this, [this, notification] { reportFailure(notification); }, Qt::QueuedConnection);
        return;
    }
    listen();
    // Whether the body is read as markup is the service's to say, and it may change when
    // another service takes the name: asked for each notification.
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                            QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, kCallTimeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notification](QDBusPendingCallWatcher *done) {
                done->deleteLater();
                // A service that does not say what it reads is taken to read markup: an
                // escaped body at worst shows its entities, a raw one may show what it hides.
                const QDBusPendingReply<QStringList> capabilities = *done;
                send(notification, capabilities.isError() ||
                                       capabilities.value().contains(QLatin1String("body-markup")));
            });
}

void DbusNotifier::send(const Notification &notification, bool bodyMarkup)
{
    QStringList actions;
    if (!notification.eventId.isEmpty()) {
        actions << QStringLiteral("mappa") << QStringLiteral("Mappa") << QStringLiteral("dettagli")
                << QStringLiteral("Dettagli");
        if (notification.feltReport)
            actions << QStringLiteral("sentito") << QStringLiteral("L'hai sentito?");
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"),
                 QVariant::fromValue(notification.critical ? kCritical : kNormal));
    // The desktop file's name without ".desktop": the desktop groups and configures the
    // notifications by it.
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral(TREMORIA_APP_ID));
    // A service that reads markup in the body would take a place's "<", ">" and "&" for it; the
    // summary is text in every service.
    const QString body = bodyMarkup ? notification.body.toHtmlEscaped() : notification.body;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // A tagged notification still shown is replaced in place: the service keeps its id. So is
    // the one of its event, for a tag not shown.
    uint replaces = notification.tag.isEmpty() ? 0u : m_tags.value(notification.tag, 0u);
    if (replaces == 0 && !notification.tag.isEmpty() && !notification.eventId.isEmpty())
        replaces = m_events.key(notification.eventId, 0u);
    if (replaces == 0 && notification.update)
        return;
    call << QStringLiteral("Tremoria") << replaces << QStringLiteral("tremoria")
         << notification.summary << body << actions << hints << -1;
    auto *watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(call, kCallTimeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notification](QDBusPendingCallWatcher *done) {
                done->deleteLater();
                const QDBusPendingReply<uint> reply = *done;
                if (reply.isError()) {
                    qCInfo(lcAlerts) << "notification not shown:" << reply.error().message();
                    reportFailure(notification);
                    return;
                }
                const uint id = reply.value();
                m_events.remove(id);
                if (!notification.eventId.isEmpty())
                    m_events.insert(id, notification.eventId);
                if (!notification.tag.isEmpty())
                    m_tags.insert(notification.tag, id);
            });
}

void DbusNotifier::close(const QString &eventId)
{
    for (auto shown = m_events.begin(); shown != m_events.end();) {
        if (shown.value() != eventId) {
            ++shown;
            continue;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                           QStringLiteral("CloseNotification"));
        call << shown.key();
        QDBusConnection::sessionBus().asyncCall(call, kCallTimeout);
        const uint id = shown.key();
        m_tags.removeIf([id](const auto &tagged) { return tagged.value() == id; });
        shown = m_events.erase(shown);
    }
}

bool DbusNotifier::isShowing(const QString &eventId) const
{
    return std::find(m_events.cbegin(), m_events.cend(), eventId) != m_events.cend();
}

void DbusNotifier::onActionInvoked(uint id, const QString &action)
{
    const auto found = m_events.constFind(id);
    if (found != m_events.cend())
        reportAction(*found, action);
}

void DbusNotifier::onClosed(uint id, uint)
{
    m_events.remove(id);
    m_tags.removeIf([id](const auto &tagged) { return tagged.value() == id; });
}
