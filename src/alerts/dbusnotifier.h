#pragma once

#include "alerts/effects.h"

#include <QHash>
#include <QObject>

class QDBusPendingCallWatcher;

/// Shows notifications through the freedesktop notification service on the session bus
/// (org.freedesktop.Notifications), with the actions "Mappa" and "Dettagli" and the urgency
/// of the notification. A notification whose tag names one still shown replaces it (the
/// service's `replaces_id`), and so does a tagged one of an event whose notification is shown;
/// an update (Notification::update) is shown only so. The body is shown as it stands: escaped for a
/// service that reads markup in it (its capabilities name "body-markup"). A notification the bus
/// cannot deliver (no session bus, no service) goes to the failure handler.
class DbusNotifier : public QObject, public Notifier
{
    Q_OBJECT
public:
    explicit DbusNotifier(QObject *parent = nullptr);
    void notify(const Notification &notification) override;
    /// Closes them with the service's `CloseNotification`.
    void close(const QString &eventId) override;

    /// True while a notification about `eventId` is shown and can be acted on.
    bool isShowing(const QString &eventId) const;

private slots:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    void listen();
    void send(const Notification &notification, bool bodyMarkup);

    bool m_listening = false;
    QHash<uint, QString> m_events; // notification id -> event id, while it is shown
    QHash<QString, uint> m_tags;   // tag -> notification id, while it is shown
};
