/*
 * Runs the echo server. start listens through a ListeningSocket, and each connection request
 * becomes a new EchoConnection with the server as its parent. A listen failure is reported and
 * emits finished(1). Accept failures are only reported, and listening goes on.
 */
#include "echoserver.h"
#include "echoconnection.h"
#include "output.h"

EchoServer::EchoServer(QObject *parent) : QObject(parent)
{
    connect(&m_listening, &ListeningSocket::connectionRequested, this,
            &EchoServer::onConnectionRequested);
    connect(&m_listening, &ListeningSocket::listenFailed, this, &EchoServer::onListenFailed);
    connect(&m_listening, &ListeningSocket::acceptFailed, this, &EchoServer::onAcceptFailed);
}

bool EchoServer::start(const QString &address, int port)
{
    // Address and port are kept for the message in onListenFailed.
    m_address = address;
    m_port = port;
    if (!m_listening.listen(address, port))
        return false;
    Output::line(QStringLiteral("listening ") + m_listening.endpoint());
    return true;
}

void EchoServer::onConnectionRequested(int requestId)
{
    // The connection is parented to the server and deletes itself when its socket closes. accept
    // must run now, while the request is being handled.
    auto *connection = new EchoConnection(this);
    connection->accept(requestId);
}

void EchoServer::onAcceptFailed(const QString &message)
{
    // The connections already served go on; the one waiting is taken once it can be.
    Output::error(QStringLiteral("cannot accept a connection on %1 for now: %2; still listening")
                      .arg(m_listening.endpoint(), message));
}

void EchoServer::onListenFailed(const QString &message)
{
    Output::error(QStringLiteral("cannot listen on %1:%2: %3")
                      .arg(m_address, QString::number(m_port),
                           message.isEmpty() ? QStringLiteral("failed") : message));
    emit finished(1);
}
