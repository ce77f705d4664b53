#include "fdsntestserver.h"
#include "testtime.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

FdsnTestServer::FdsnTestServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FdsnTestServer::onNewConnection);
}

bool FdsnTestServer::start(quint16 port)
{
    if (!m_server.listen(QHostAddress::LocalHost, port))
        return false;
    m_port = m_server.serverPort();
    return true;
}

void FdsnTestServer::stop()
{
    m_server.close();
    for (QTcpSocket *socket : findChildren<QTcpSocket *>())
        socket->abort();
}

QUrl FdsnTestServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
}

void FdsnTestServer::enqueue(const Reply &reply)
{
    m_replies.append(reply);
}

void FdsnTestServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

FdsnTestServer::Reply FdsnTestServer::eventReply(const QByteArray &target) const
{
    // As a real service answers a query for one event: from the list as it stands, the reply
    // served last, without taking a turn of the queue.
    const QByteArray id = target.mid(target.indexOf("?eventid=") + 9).split('&').first();
    if (m_served == 0 || m_replies.isEmpty())
        return {204, "No Content", {}};
    const QByteArray last = m_replies.at(qMin(m_served - 1, m_replies.size() - 1)).body;
    const QList<QByteArray> lines = last.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(id + '|'))
            return {200, "OK", lines.first() + '\n' + lines.at(i) + '\n'};
    }
    return {204, "No Content", {}};
}

void FdsnTestServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
        return;
    socket->setProperty("answered", true);

    const QByteArray requestLine = request.left(request.indexOf("\r\n"));
    const QList<QByteArray> parts = requestLine.split(' ');
    const QByteArray target = parts.size() >= 2 ? parts.at(1) : QByteArray();
    m_targets.append(target);
    emit requestReceived(target);

    const QByteArray path = target.split('?').first();
    Reply reply;
    if (m_routes.contains(target)) {
        reply = m_routes.value(target);
    } else if (m_routes.contains(path)) {
        reply = m_routes.value(path);
    } else if (target.contains("?eventid=")) {
        reply = eventReply(target);
    } else {
        if (!m_replies.isEmpty())
            reply = m_replies.at(qMin(m_served, m_replies.size() - 1));
        ++m_served;
    }
    if (reply.silent)
        return;

    const qsizetype announced = reply.body.size() + (reply.cutShort ? 1000 : 0);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    if (!reply.location.isEmpty())
        head += "Location: " + reply.location + "\r\n";
    if (!reply.contentEncoding.isEmpty())
        head += "Content-Encoding: " + reply.contentEncoding + "\r\n";
    if (!reply.retryAfter.isEmpty())
        head += "Retry-After: " + reply.retryAfter + "\r\n";
    if (reply.status != 204 && reply.status != 304 && !reply.unannounced)
        head += "Content-Length: " + QByteArray::number(announced) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    if (reply.trickleMs > 0) {
        trickle(socket, reply.body, reply.trickleMs);
        return;
    }
    if (reply.reset) {
        socket->write(reply.body.left(reply.body.size() / 2));
        socket->waitForBytesWritten(scaledMs(1000));
        // Closing with a zero linger time sends a reset instead of the end of the stream.
        const linger now{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
        socket->abort();
        return;
    }
    if (reply.status != 204)
        socket->write(reply.body);
    socket->disconnectFromHost();
}

void FdsnTestServer::trickle(QTcpSocket *socket, const QByteArray &body, int everyMs)
{
    // The timer lives and dies with its connection.
    auto *timer = new QTimer(socket);
    connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent = qsizetype(0)]() mutable {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
        } else if (sent == body.size()) {
            timer->stop();
            socket->disconnectFromHost();
        } else {
            socket->write(body.mid(sent++, 1));
        }
    });
    timer->start(everyMs);
}
