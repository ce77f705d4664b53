#pragma once

#include <QByteArray>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A plain blocking TCP client on loopback. Its connect completes in the listener's backlog and
// its sends reach the kernel before the event loop runs again, so the test decides what the
// object under test finds waiting. It reads only when told to (`drain`).
class RawPeer
{
public:
    // `receiveBuffer` above 0 sets the socket's receive buffer before connecting, which bounds
    // the window this peer offers.
    explicit RawPeer(int port, int receiveBuffer = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<quint16>(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0;
    }
    ~RawPeer() { close(); }
    RawPeer(const RawPeer &) = delete;
    RawPeer &operator=(const RawPeer &) = delete;

    int descriptor() const { return m_fd; }
    bool isConnected() const { return m_connected; }
    int localPort() const
    {
        sockaddr_in sa{};
        socklen_t length = sizeof sa;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&sa), &length);
        return ntohs(sa.sin_port);
    }
    bool send(const QByteArray &bytes)
    {
        return ::send(m_fd, bytes.constData(), bytes.size(), MSG_NOSIGNAL) == bytes.size();
    }
    // Reads whatever waits, without blocking; true once the other side has closed.
    bool drain()
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                received.append(buffer, static_cast<int>(n));
            else
                return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        }
    }
    // Ends the connection with a reset instead of an orderly close.
    void reset()
    {
        const linger abort{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close();
    }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    QByteArray received;

private:
    int m_fd = -1;
    bool m_connected = false;
};
