#pragma once

#include <QDBusContext>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

/// A session bus of the test's own (dbus-daemon without service activation), so that no test
/// ever touches the user's bus.
class PrivateBus
{
public:
    ~PrivateBus();

    /// Starts the bus with its configuration in `folder`; false when it does not come up.
    bool start(const QString &folder);

    /// The address to put into DBUS_SESSION_BUS_ADDRESS.
    QString address;

private:
    QProcess m_daemon;
};

/// A desktop's notification service: records what it is asked to show, and can act as the
/// user choosing an action. Made with kNoCapabilities, it answers GetCapabilities with an
/// error, as a service that does not know the call.
class FakeNotifications : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown
    {
        QString application;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        int urgency = -1;
        QString desktopEntry; // the "desktop-entry" hint
        uint replaces = 0;    // the notification it replaces; 0: none
    };

    static inline const QStringList kNoCapabilities{QStringLiteral("(no GetCapabilities)")};

    explicit FakeNotifications(const QStringList &capabilities = {"body", "actions"})
        : m_capabilities(capabilities)
    {
    }

    QList<Shown> shown;
    QList<uint> closed; ///< the ids CloseNotification was asked for, in order

    /// Sends ActionInvoked for notification `id` (1 for the first shown) from the service.
    void invoke(uint id, const QString &action);
    /// Sends NotificationClosed for notification `id`, as when the user closes it.
    void close(uint id);

signals:
    void ActionInvoked(uint id, const QString &action);
    void NotificationClosed(uint id, uint reason);

public slots:
    QStringList GetCapabilities()
    {
        if (m_capabilities == kNoCapabilities)
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method"));
        return m_capabilities;
    }
    uint Notify(const QString &application, uint replaces, const QString &icon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int timeout);
    void CloseNotification(uint id) { closed.append(id); }

private:
    QStringList m_capabilities;
};
