/*
 * Sends one text three ways: a line appended to the outbox file, an optional post to a gateway,
 * and a desktop notification. m_pending counts the ways still running, and each finished signal
 * calls oneEnded(). The last one queues finished(m_ok). fail() clears m_ok and emits note(), while
 * a notification that could not be shown only emits note().
 */
#include "delivery.h"

#include "desktopnotification.h"
#include "gatewaypost.h"
#include "outbox.h"

#include <QDateTime>

Delivery::Delivery(const TextelSettings &settings, QObject *parent)
    : QObject(parent), m_settings(settings), m_notification(new DesktopNotification(this)),
      m_gateway(new GatewayPost(this))
{
    connect(m_notification, &DesktopNotification::finished, this,
            [this](bool shown, const QString &reason) {
                // A notification that was not shown is only reported and does not make the
                // delivery fail.
                if (!shown)
                    emit note(reason);
                oneEnded();
            });
    connect(m_gateway, &GatewayPost::finished, this, [this](bool delivered, const QString &error) {
        if (!delivered)
            fail(error);
        oneEnded();
    });
}

void Delivery::start(const QString &text)
{
    // One count for start() itself: a way that ends at once cannot finish the delivery early.
    m_pending = 1;
    m_ok = true;

    QString error;
    if (!appendToOutbox(m_settings.outboxPath(), outboxLine(QDateTime::currentDateTime(), text),
                        &error))
        fail(error);

    if (!m_settings.gateway.isEmpty()) {
        // An unusable gateway address fails the delivery and adds no pending count.
        const QUrl url = gatewayUrl(m_settings.gateway, &error);
        if (url.isEmpty()) {
            fail(error);
        } else {
            ++m_pending;
            m_gateway->post(url, text);
        }
    }

    ++m_pending;
    m_notification->show(QStringLiteral("Tremoria"), text);
    oneEnded();
}

void Delivery::fail(const QString &reason)
{
    m_ok = false;
    emit note(reason);
}

void Delivery::oneEnded()
{
    if (--m_pending > 0)
        return;
    // Queued, so finished() always arrives from the event loop after start() has returned.
    QMetaObject::invokeMethod(
        this, [this] { emit finished(m_ok); }, Qt::QueuedConnection);
}
