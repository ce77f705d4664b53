/*
 * Shows one notification over the session bus in two asynchronous steps. show() stores the summary
 * and body and asks the service for its capabilities. onCapabilities then sends Notify, with the
 * body escaped when the service reads markup, and onNotified reports the outcome. Each reply
 * arrives through its own QDBusPendingCallWatcher. finished() is emitted once per show(): directly
 * from show() when there is no session bus, otherwise from one of the two handlers. m_summary and
 * m_body carry the text across the first call, so a second show() before the first ends overwrites
 * them.
 */
#include "desktopnotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// Timeout in milliseconds (10 s) for each of the two calls; a service that does not reply in time
// yields an error reply, which is reported as a failure.
constexpr int kCallTimeout = 10000;

QDBusMessage notificationCall(const QString &method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

QString failure(const QDBusError &error)
{
    return QStringLiteral("no desktop notification: %1").arg(error.message());
}

} // namespace

DesktopNotification::DesktopNotification(QObject *parent) : QObject(parent) {}

void DesktopNotification::show(const QString &summary, const QString &body)
{
    m_summary = summary;
    m_body = body;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        emit finished(false, QStringLiteral("no desktop notification: no D-Bus session bus"));
        return;
    }
    auto *watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(notificationCall(QStringLiteral("GetCapabilities")), kCallTimeout), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            &DesktopNotification::onCapabilities);
}

void DesktopNotification::onCapabilities(QDBusPendingCallWatcher *watcher)
{
    // deleteLater rather than delete, because the watcher is still emitting the signal that called
    // this method.
    watcher->deleteLater();
    const QDBusPendingReply<QStringList> capabilities = *watcher;
    if (capabilities.isError()) {
        emit finished(false, failure(capabilities.error()));
        return;
    }
    // A service that reads markup in the body would take "<", ">" and "&" for it.
    const QString body = capabilities.value().contains(QLatin1String("body-markup"))
                             ? m_body.toHtmlEscaped()
                             : m_body;
    QDBusMessage notify = notificationCall(QStringLiteral("Notify"));
    // Notify takes, in order: the application name, replaces_id 0 (a new notification), no icon,
    // the summary, the body, no actions, no hints, and expire timeout -1 (the server's default).
    // 0u and -1 must stay uint and int to match the method's signature.
    notify << QStringLiteral("Textel") << 0u << QString() << m_summary << body << QStringList()
           << QVariantMap() << -1;
    auto *next = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(notify, kCallTimeout), this);
    connect(next, &QDBusPendingCallWatcher::finished, this, &DesktopNotification::onNotified);
}

void DesktopNotification::onNotified(QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    // Notify answers with the new notification's id; only whether the reply is an error matters
    // here.
    const QDBusPendingReply<uint> reply = *watcher;
    if (reply.isError())
        emit finished(false, failure(reply.error()));
    else
        emit finished(true, QString());
}
