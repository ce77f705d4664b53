#pragma once

#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

/// What the service answered to one query, or why there is no answer.
struct FdsnReply
{
    bool received = false; ///< an HTTP reply came back (any status)
    int status = 0;        ///< HTTP status code when received
    /// The reason phrase when received, cut as shortReason() cuts it ("HTTP <code>" if the
    /// server sent none).
    QString reason;
    QString body;          ///< body decoded to text (charset of the reply, UTF-8 by default)
    QString error;         ///< why no reply came back when !received
    QByteArray retryAfter; ///< the Retry-After header as sent, when received with one
};

/// Asks the FDSN service with an asynchronous HTTP GET, one query at a time.
///
/// A query is abandoned and reported as a failure when it sees no data for the transfer
/// timeout (60 s by default), when the whole exchange outlasts its deadline (120 s by default,
/// however the data trickles in), when the reply grows past its size limit (8 MB by default),
/// or when it is redirected more than five times or to another server (http to https of the
/// same server is followed). The window never waits on it.
class FdsnClient : public QObject
{
    Q_OBJECT
public:
    explicit FdsnClient(QObject *parent = nullptr);
    ~FdsnClient() override;

    /// Milliseconds without data after which a query is abandoned.
    void setTimeout(int milliseconds);
    int timeout() const { return m_timeoutMs; }
    /// Milliseconds the whole exchange may last.
    void setDeadline(int milliseconds) { m_deadlineMs = milliseconds; }
    int deadline() const { return m_deadlineMs; }
    /// Bytes of reply body after which the transfer is abandoned.
    void setMaxReplyBytes(qint64 bytes) { m_maxReplyBytes = bytes; }
    qint64 maxReplyBytes() const { return m_maxReplyBytes; }

    /// Redirections followed at most for one query.
    static constexpr int kMaxRedirects = 5;

    /// True while a query waits for its answer.
    bool isBusy() const { return !m_reply.isNull(); }

    /// Starts a GET of `url`. Returns false, and starts nothing, while another query is busy.
    bool get(const QUrl &url);

signals:
    /// Emitted once per started query, whatever its outcome.
    void finished(const FdsnReply &reply);

private:
    void send(const QUrl &url);
    QUrl redirection(const QNetworkReply &reply) const;
    void onFinished();
    void finish(const FdsnReply &reply);
    void abandon(const QString &why);

    QNetworkAccessManager *m_manager;
    QPointer<QNetworkReply> m_reply;
    QUrl m_url;           // where the query is asked, redirections followed included
    QSslError m_sslError; // the first reason the secure connection of the reply was refused
    QTimer *m_deadline;
    int m_timeoutMs = 60000;
    int m_deadlineMs = 120000;
    qint64 m_maxReplyBytes = 8 * 1024 * 1024;
    int m_redirects = 0; // followed so far for this query
    QString m_abandoned; // why the query was given up, once it was
};
