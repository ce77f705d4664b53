#pragma once

#include "textelsettings.h"

#include <QObject>

class DesktopNotification;
class GatewayPost;

/// Delivers one text message every way there is: a line in the outbox, a desktop
/// notification (skipped when the desktop has no notification service) and, when a gateway
/// is configured, an HTTP POST to it.
class Delivery : public QObject
{
    Q_OBJECT
public:
    explicit Delivery(const TextelSettings &settings, QObject *parent = nullptr);

    /// Starts delivering `text`; finished() follows once, from the event loop, when every
    /// way has ended.
    void start(const QString &text);

signals:
    /// A line for the user: what failed or was skipped.
    void note(const QString &line);
    /// `ok` when the outbox and the gateway (if any) took the message.
    void finished(bool ok);

private:
    void fail(const QString &reason);
    void oneEnded();

    TextelSettings m_settings;
    DesktopNotification *m_notification;
    GatewayPost *m_gateway;
    int m_pending = 0;
    bool m_ok = true;
};
