#pragma once

#include <QObject>

class QDBusPendingCallWatcher;

/// Shows a message through the desktop's notification service (org.freedesktop.Notifications
/// on the session bus).
class DesktopNotification : public QObject
{
    Q_OBJECT
public:
    explicit DesktopNotification(QObject *parent = nullptr);

    /// Shows `summary` and `body` as they are: the body is escaped for services that read
    /// markup. finished() follows once, possibly before show() returns.
    void show(const QString &summary, const QString &body);

signals:
    /// `shown` false, with the reason, when no service took the notification.
    void finished(bool shown, const QString &reason);

private:
    void onCapabilities(QDBusPendingCallWatcher *watcher);
    void onNotified(QDBusPendingCallWatcher *watcher);

    QString m_summary;
    QString m_body;
};
