#include "feed/fdsnclient.h"

#include "feed/feedlog.h"
#include "feed/networkerrortext.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>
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

constexpr qint64 kUnpackCheckedAfter = 1024 * 1024;

QString megabytes(qint64 bytes)
{
    return QString::number(bytes / (1024.0 * 1024.0), 'g', 3);
}

// A redirection the query may follow: to the same server, or from http up to https of it.
bool mayFollow(const QUrl &from, const QUrl &to)
{
    if (from.host().compare(to.host(), Qt::CaseInsensitive) != 0)
        return false;
    if (from.scheme() == to.scheme())
        return from.port() == to.port();
    return from.scheme() == QLatin1String("http") && to.scheme() == QLatin1String("https");
}

} // namespace

FdsnClient::FdsnClient(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this)), m_deadline(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        abandon(QStringLiteral("Nessuna risposta completa da %1 entro %2 secondi")
                    .arg(m_reply ? m_reply->url().host() : QString())
                    .arg(m_deadlineMs / 1000.0));
    });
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
    m_abandoned.clear();
    m_redirects = 0;
    m_deadline->start(m_deadlineMs);
    send(url);
    return true;
}

// Redirections are followed here rather than by Qt, which checks none of them against the first
// server and, asked to let each one be verified, stops after the second.
void FdsnClient::send(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(m_timeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Tremoria"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // A compressed reply that unpacks to far more than it weighs is refused after its first
    // megabyte, not after Qt's ten: the window waits while it unpacks.
    request.setDecompressedSafetyCheckThreshold(kUnpackCheckedAfter);
    qCDebug(lcFeed) << "GET" << url.toString();
    m_url = url;
    m_reply = m_manager->get(request);
    connect(m_reply, &QNetworkReply::finished, this, &FdsnClient::onFinished);
    // Why a secure connection failed is known only here; the reply's error just says it did.
    m_sslError = {};
    connect(m_reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError> &errors) {
        if (!errors.isEmpty() && m_sslError.error() == QSslError::NoError)
            m_sslError = errors.constFirst();
    });
    // The size is checked as the data comes, against what the server announces and what it
    // sends: a reply past the limit is never held whole.
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (received > m_maxReplyBytes || total > m_maxReplyBytes)
            abandon(QStringLiteral("Risposta di %1 oltre %2 MB: interrotta")
                        .arg(m_url.host(), megabytes(m_maxReplyBytes)));
    });
}

// Where a reply sends the query on; empty when it is no redirection.
QUrl FdsnClient::redirection(const QNetworkReply &reply) const
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
        return {};
    // A relative address is taken from the raw header: Qt's parsed one keeps absolute ones only.
    const QUrl location = QUrl::fromEncoded(reply.rawHeader("Location").trimmed());
    return location.isEmpty() ? QUrl() : m_url.resolved(location);
}

void FdsnClient::abandon(const QString &why)
{
    if (!m_reply || !m_abandoned.isEmpty())
        return;
    m_abandoned = why;
    m_reply->abort();
}

void FdsnClient::onFinished()
{
    QNetworkReply *reply = m_reply;
    m_reply.clear();
    if (!reply)
        return;
    reply->deleteLater();

    FdsnReply result;
    if (!m_abandoned.isEmpty()) {
        result.error = m_abandoned;
        qCInfo(lcFeed) << "query abandoned:" << m_abandoned;
        finish(result);
        return;
    }
    if (const QUrl target = redirection(*reply); target.isValid()) {
        if (!mayFollow(m_url, target)) {
            qCInfo(lcFeed) << "redirect refused:" << m_url.toString() << "->" << target.toString();
            const bool downgrade = m_url.scheme() == QLatin1String("https") &&
                                   target.scheme() == QLatin1String("http");
            result.error =
                downgrade
                    ? QStringLiteral("Reindirizzamento da https a http (non cifrato) di %1 "
                                     "rifiutato")
                          .arg(m_url.host())
                    : QStringLiteral("Reindirizzamento da %1 verso un altro server (%2) rifiutato")
                          .arg(m_url.host(), shortReason(target.host()));
        } else if (m_redirects == kMaxRedirects) {
            result.error =
                networkErrorText(QNetworkReply::TooManyRedirectsError, m_url.host(), m_timeoutMs);
        } else {
            ++m_redirects;
            send(target);
            return;
        }
        finish(result);
        return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Codes below 200 are failures of the connection itself (a body cut short, a timeout):
    // whatever arrived is not a whole reply. Higher codes only mirror the HTTP status.
    const bool transportFailed = reply->error() != QNetworkReply::NoError &&
                                 reply->error() < QNetworkReply::ContentAccessDenied;
    if (status.isValid() && !transportFailed) {
        result.received = true;
        result.status = status.toInt();
        // The reason is the server's to choose: it reaches the user as a few words at most.
        result.reason =
            shortReason(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        if (result.reason.isEmpty())
            result.reason = QStringLiteral("HTTP %1").arg(result.status);
        result.retryAfter = reply->rawHeader("Retry-After").trimmed();
        result.body = decodeBody(reply->readAll(),
                                 reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    } else if (status.isValid() && reply->error() == QNetworkReply::RemoteHostClosedError) {
        // The reply had begun: its body is what was cut short, not the connection.
        result.error = QStringLiteral("Risposta di %1 interrotta: connessione chiusa prima della "
                                      "fine")
                           .arg(reply->url().host());
        qCInfo(lcFeed) << "reply cut short:" << reply->errorString();
    } else {
        result.error = networkErrorText(reply->error(), reply->url().host(), m_timeoutMs);
        if (reply->error() == QNetworkReply::SslHandshakeFailedError &&
            m_sslError.error() != QSslError::NoError)
            result.error += QStringLiteral(": ") + sslErrorText(m_sslError);
        qCInfo(lcFeed) << "query failed:" << reply->errorString();
    }
    qCDebug(lcFeed) << "reply" << result.status << result.reason << result.error;
    finish(result);
}

void FdsnClient::finish(const FdsnReply &reply)
{
    m_deadline->stop();
    emit finished(reply);
}
