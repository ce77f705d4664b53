#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

/// A small HTTP server on 127.0.0.1 that answers the n-th request with the n-th reply queued
/// (the last one repeats until another is queued) and records the request targets (path and
/// query) it was sent. A query for one event (`?eventid=`) takes no turn: it is answered from
/// the reply served last, with that event's line or 204.
class FdsnTestServer : public QObject
{
    Q_OBJECT
public:
    struct Reply
    {
        int status = 200;
        QByteArray reason = "OK";
        QByteArray body;
        /// Read the request and never answer.
        bool silent = false;
        /// Announce a longer body than is sent, then close the connection.
        bool cutShort = false;
        QByteArray contentType = "text/plain; charset=utf-8";
        /// A Location header (for a redirection).
        QByteArray location = {};
        /// Send no Content-Length: the body ends when the connection closes.
        bool unannounced = false;
        /// Send the body one byte every so many milliseconds (0: all at once).
        int trickleMs = 0;
        /// Send half the body, then reset the connection.
        bool reset = false;
        /// A Content-Encoding header ("gzip": the body is sent as it stands).
        QByteArray contentEncoding = {};
        /// A Retry-After header, as it stands.
        QByteArray retryAfter = {};
    };

    explicit FdsnTestServer(QObject *parent = nullptr);

    /// Listens on `port` of 127.0.0.1, a free one when 0; false if that fails.
    bool start(quint16 port = 0);
    /// Stops listening and drops the connections: the port refuses connections until the
    /// server starts again.
    void stop();
    /// The port listened on, or last listened on.
    quint16 port() const { return m_port; }

    /// http://127.0.0.1:<port>
    QUrl baseUrl() const;

    void enqueue(const Reply &reply);
    void enqueueBody(const QByteArray &body) { enqueue(Reply{200, "OK", body}); }

    /// Answers every request for `path` (the target without its query, or a whole target,
    /// which wins) with `reply`, apart from the queue.
    void route(const QByteArray &path, const Reply &reply) { m_routes.insert(path, reply); }

    /// Targets of the requests received so far, in order ("/fdsnws/...?...").
    QList<QByteArray> targets() const { return m_targets; }

signals:
    void requestReceived(const QByteArray &target);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    Reply eventReply(const QByteArray &target) const;
    void trickle(QTcpSocket *socket, const QByteArray &body, int everyMs);

    QTcpServer m_server;
    QList<Reply> m_replies;
    QHash<QByteArray, Reply> m_routes;
    QList<QByteArray> m_targets;
    qsizetype m_served = 0;
    quint16 m_port = 0;
};
