/*
 * Checks a gateway address and sends one text to it by HTTP POST. gatewayUrl accepts only a valid
 * http or https URL with a host. post builds the request and keeps the reply; when the reply
 * finishes, its status or error becomes exactly one finished() emission. Every post of one object
 * goes through the same QNetworkAccessManager member.
 */
#include "gatewaypost.h"

#include <QNetworkReply>
#include <QNetworkRequest>

QUrl gatewayUrl(const QString &address, QString *error)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        *error = QStringLiteral("the gateway address \"%1\" is not an http or https address")
                     .arg(address);
        return {};
    }
    return url;
}

GatewayPost::GatewayPost(QObject *parent) : QObject(parent) {}

void GatewayPost::post(const QUrl &url, const QString &text)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("text/plain; charset=utf-8"));
    // The request is aborted when no data moves for m_timeout ms, and that abort shows up below as
    // OperationCanceledError.
    request.setTransferTimeout(m_timeout);
    // A redirect would turn the POST into a GET elsewhere: only the address itself counts.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply *reply = m_manager.post(request, text.toUtf8());
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        // Status is 0 when no HTTP response came at all. Because redirects are not followed, a 3xx
        // answer lands in the non-2xx branch.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 200 && status < 300) {
            emit finished(true, QString());
        } else if (status != 0) {
            const QString reason =
                reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            emit finished(false, QStringLiteral("the gateway %1 answered HTTP %2 %3")
                                     .arg(url.toDisplayString())
                                     .arg(status)
                                     .arg(reason)
                                     .trimmed());
        } else if (reply->error() == QNetworkReply::OperationCanceledError) {
            emit finished(false, QStringLiteral("the gateway %1 did not answer within %2 s")
                                     .arg(url.toDisplayString())
                                     .arg(m_timeout / 1000.0));
        } else {
            emit finished(false, QStringLiteral("the gateway %1 could not be reached: %2")
                                     .arg(url.toDisplayString(), reply->errorString()));
        }
    });
}
