#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

/// The gateway address in `address`: an http or https URL with a host. An empty QUrl, with
/// the reason in `error`, when it is not one.
QUrl gatewayUrl(const QString &address, QString *error);

/// Hands a text message to a gateway: an HTTP POST whose body is the text in UTF-8.
class GatewayPost : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultTimeout = 30000;

    explicit GatewayPost(QObject *parent = nullptr);

    /// Longest wait, in milliseconds, for the transfer to progress.
    void setTimeout(int milliseconds) { m_timeout = milliseconds; }

    /// Sends `text` to `url`; finished() follows once, from the event loop.
    void post(const QUrl &url, const QString &text);

signals:
    /// `delivered` when the gateway answered 2xx; otherwise `error` says what happened.
    void finished(bool delivered, const QString &error);

private:
    QNetworkAccessManager m_manager;
    int m_timeout = kDefaultTimeout;
};
