#include "echoconnection.h"
#include "output.h"

#include "unisock/unisockerror.h"

namespace {

// The echoes one connection may hold for a peer that does not read them. Beyond that the server
// stops reading from it, and the peer's own sends wait, until it reads again. Large enough that a
// peer which sends a few megabytes before it reads still finds every echo waiting for it.
constexpr int kEchoQueueLimit = 16 * 1024 * 1024;

} // namespace

EchoConnection::EchoConnection(QObject *parent) : ReportingListener(parent)
{
    m_socket.setListener(this);
    m_socket.setMode(1);
    m_socket.setSendQueueLimit(kEchoQueueLimit);
}

void EchoConnection::accept(int requestId)
{
    try {
        m_socket.Accept(requestId);
    } catch (const UniSockError &error) {
        reportThrown(error);
    }
}

void EchoConnection::Closing()
{
    // The peer has ended its side; the echoes still queued go out before the socket closes.
    Output::line(QStringLiteral("closing ") + m_peer);
}

void EchoConnection::StatusChange(int status)
{
    ReportingListener::StatusChange(status);
    // Closed, by the peer's end or by a failure: the connection goes when the event loop
    // comes back.
    if (status == UniSock::Closed)
        deleteLater();
}

void EchoConnection::Connect()
{
    m_peer = QStringLiteral("%1:%2").arg(m_socket.RemoteHostIP()).arg(m_socket.RemotePort());
    Output::line(QStringLiteral("connect ") + m_peer);
}

void EchoConnection::TextArrival(QString &text, int lineChange, bool ansi)
{
    Output::line(QStringLiteral("line: ") + text);
    try {
        // The line goes back as it came: with its separator, and a line that was not UTF-8
        // as single bytes again.
        m_socket.setLineChange(lineChange);
        m_socket.SendText(text, ansi ? 1 : 0);
    } catch (const UniSockError &error) {
        reportThrown(error);
    }
}

void EchoConnection::failed(const QString &message)
{
    Output::error(m_peer + QStringLiteral(": ") +
                  (message.isEmpty() ? QStringLiteral("the connection failed") : message));
    m_socket.CloseSocket();
    deleteLater();
}
