#include "listeningsocket.h"

#include "unisock/unisockerror.h"

ListeningSocket::ListeningSocket(QObject *parent) : ReportingListener(parent)
{
    m_socket.setListener(this);
}

bool ListeningSocket::listen(const QString &address, int port)
{
    try {
        // Listen() alone would bind to every interface; binding first picks the address asked
        // for.
        m_socket.setLocalPort(port);
        if (m_socket.Bind(port, address) && m_socket.Listen()) {
            m_listening = true;
            return true;
        }
    } catch (const UniSockError &error) {
        reportThrown(error);
    }
    reportFailure();
    return false;
}

QString ListeningSocket::endpoint()
{
    return QStringLiteral("%1:%2").arg(m_socket.LocalIP()).arg(m_socket.LocalPort());
}

void ListeningSocket::close()
{
    m_listening = false;
    m_socket.CloseSocket();
}

void ListeningSocket::ConnectionRequest(int requestId)
{
    emit connectionRequested(requestId);
}

void ListeningSocket::failed(const QString &message)
{
    // While it listens, the object reports only connections it could not accept, and it tries
    // again by itself.
    if (m_listening && m_socket.State() == UniSock::Open)
        emit acceptFailed(message);
    else
        emit listenFailed(message);
}
