#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

/// What the service answered to one query, or why there is no answer.
struct FdsnReply
{
    bool received = false; ///< an HTTP reply came back (any status)
    int status = 0;        ///< HTTP status code when received
    QString reason;        ///< reason phrase when received ("HTTP <code>" if the server sent none)
    QString body;          ///< body decoded to text (charset of the reply, UTF-8 by default)
    QString error;         ///< why no reply came back when !received
};

/// Asks the FDSN service with an asynchronous HTTP GET, one query at a time.
///
/// A query that sees no data for the transfer timeout (60 s by default) is abandoned and
/// reported as a failure. The window never waits on it.
class FdsnClient : public QObject
{
    Q_OBJECT
public:
    explicit FdsnClient(QObject *parent = nullptr);
    ~FdsnClient() override;

    /// Milliseconds without data after which a query is abandoned.
    void setTimeout(int milliseconds);
    int timeout() const { return m_timeoutMs; }

    /// True while a query waits for its answer.
    bool isBusy() const { return !m_reply.isNull(); }

    /// Starts a GET of `url`. Returns false, and starts nothing, while another query is busy.
    bool get(const QUrl &url);

signals:
    /// Emitted once per started query, whatever its outcome.
    void finished(const FdsnReply &reply);

private:
    void onFinished();

    QNetworkAccessManager *m_manager;
    QPointer<QNetworkReply> m_reply;
    int m_timeoutMs = 60000;
};
