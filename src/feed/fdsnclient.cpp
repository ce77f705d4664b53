#include "feed/fdsnclient.h"

#include "feed/feedlog.h"
#include "feed/networkerrortext.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrl>

namespace {

QString decodeBody(const QByteArray &bytes, const QByteArray &contentType)
{
    QByteArray charset = "UTF-8";
    const int at = contentType.toLower().indexOf("charset=");
    if (at >= 0) {
        charset = contentType.mid(at + 8);
        const int end = charset.indexOf(';');
        if (end >= 0)
            charset.truncate(end);
        charset = charset.trimmed();
        if (charset.startsWith('"') && charset.endsWith('"') && charset.size() >= 2)
            charset = charset.mid(1, charset.size() - 2);
    }
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(bytes);
}

} // namespace

FdsnClient::FdsnClient(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
}

FdsnClient::~FdsnClient()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void FdsnClient::setTimeout(int milliseconds)
{
    m_timeoutMs = milliseconds;
}

bool FdsnClient::get(const QUrl &url)
{
    if (isBusy())
        return false;
    QNetworkRequest request(url);
    request.setTransferTimeout(m_timeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Tremoria"));
    qCDebug(lcFeed) << "GET" << url.toString();
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::finished, this, &FdsnClient::onFinished);
    return true;
}

void FdsnClient::onFinished()
{
    QNetworkReply *reply = m_reply;
    m_reply.clear();
    if (!reply)
        return;
    reply->deleteLater();

    FdsnReply result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Codes below 200 are failures of the connection itself (a body cut short, a timeout):
    // whatever arrived is not a whole reply. Higher codes only mirror the HTTP status.
    const bool transportFailed = reply->error() != QNetworkReply::NoError &&
                                 reply->error() < QNetworkReply::ContentAccessDenied;
    if (status.isValid() && !transportFailed) {
        result.received = true;
        result.status = status.toInt();
        result.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        if (result.reason.isEmpty())
            result.reason = QStringLiteral("HTTP %1").arg(result.status);
        result.body = decodeBody(reply->readAll(),
                                 reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    } else {
        result.error = networkErrorText(reply->error(), reply->url().host(), m_timeoutMs);
        qCInfo(lcFeed) << "query failed:" << reply->errorString();
    }
    qCDebug(lcFeed) << "reply" << result.status << result.reason << result.error;
    emit finished(result);
}
