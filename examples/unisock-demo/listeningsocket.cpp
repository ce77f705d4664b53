#include "listeningsocket.h"

#include "net/unisockerror.h"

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
        if (m_socket.Bind(port, address) && m_socket.Listen())
            return true;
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
    m_socket.CloseSocket();
}

void ListeningSocket::ConnectionRequest(int requestId)
{
    emit connectionRequested(requestId);
}

void ListeningSocket::failed(const QString &message)
{
    emit listenFailed(message);
}
