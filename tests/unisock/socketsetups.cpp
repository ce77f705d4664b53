/*
 * Builds the socket tests' shared set-ups. connectPeer builds on listenOnLoopback, and
 * connectJammed builds on connectPeer and then fills the accepted socket's kernel buffers.
 * sendWithoutReading alternates sendWhatFits with waits on a progress counter. Each wait is
 * bounded by kWatchdogMs, so a set-up that never settles answers false instead of hanging.
 */
#include "socketsetups.h"

#include "testtime.h"

#include <QTest>

#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {

const int kWatchdogMs = scaledMs(10000);

int ioctlCount(int fd, unsigned long request)
{
    // The count stays -1 when ioctl fails and leaves it untouched.
    int count = -1;
    ::ioctl(fd, request, &count);
    return count;
}

void setSendBuffer(int fd, int size)
{
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

// Sends filler bytes until the kernel takes no more and answers how many it took. Each send ends
// a record (MSG_EOR): bytes sent later may not be added to its last segment, which the kernel
// would otherwise allow without looking at the buffer's limit. A send taken only in part leaves
// its last segment open; single bytes then close it.
qint64 fillKernel(int fd)
{
    static const QByteArray filler(65536, 'f');
    constexpr int flags = MSG_DONTWAIT | MSG_NOSIGNAL | MSG_EOR;
    qint64 total = 0;
    ssize_t n;
    // Full 64 KiB sends repeat until one is refused or taken only in part.
    while ((n = ::send(fd, filler.constData(), filler.size(), flags)) == filler.size())
        total += n;
    if (n > 0)
        total += n;
    // Single bytes go until the kernel refuses one, each closing its own record.
    while (::send(fd, filler.constData(), 1, flags) == 1)
        ++total;
    return total;
}

} // namespace

qsizetype sendWhatFits(int fd, const QByteArray &bytes, qsizetype from)
{
    while (from < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + from, std::min<qsizetype>(65536, bytes.size() - from),
                   MSG_DONTWAIT | MSG_NOSIGNAL);
        // A would-block or any error ends the loop, so `from` marks the first byte not taken.
        if (n <= 0)
            break;
        from += n;
    }
    return from;
}

bool listenOnLoopback(UniSock &sock, int sendBuffer)
{
    if (!sock.Bind(0, QStringLiteral("127.0.0.1")))
        return false;
    if (sendBuffer > 0)
        setSendBuffer(sock.SocketHandle(), sendBuffer);
    return sock.Listen();
}

AcceptingListener::AcceptingListener()
{
    // The hook captures `this`, so it relies on the object staying where it was built.
    events.onConnectionRequest = [this](int id) {
        if (taker) {
            taker->Accept(id);
            return;
        }
        // The assignment destroys any socket accepted before.
        accepted = std::make_unique<UniSock>();
        accepted->Accept(id);
    };
    listener.setListener(&events);
    m_listening = listenOnLoopback(listener);
}

bool connectPeer(Connection &c, int mode, int listenerSendBuffer, int peerReceiveBuffer)
{
    if (!listenOnLoopback(c.listener, listenerSendBuffer))
        return false;
    // These events live only in this call, so the listener's pointer to them is cleared before
    // returning.
    EventRecorder listenerEvents;
    listenerEvents.onConnectionRequest = [&c](int id) { c.sock.Accept(id); };
    c.listener.setListener(&listenerEvents);
    c.sock.setMode(mode);
    c.sock.setListener(&c.events);
    c.peer = std::make_unique<RawPeer>(c.listener.LocalPort(), peerReceiveBuffer);
    // Answers false when the peer's connect failed or `sock` did not reach Connected within the
    // watchdog.
    const bool accepted =
        c.peer->isConnected() &&
        QTest::qWaitFor([&c] { return c.sock.State() == UniSock::Connected; }, kWatchdogMs);
    c.listener.setListener(nullptr);
    c.events.events.clear();
    return accepted;
}

bool connectJammed(Connection &c, qint64 &stuck)
{
    stuck = -1;
    // The listener's 4096-byte send buffer passes to the accepted socket; the peer's 4096-byte
    // receive buffer bounds its window.
    if (!connectPeer(c, 0, 4096, 4096))
        return false;
    const int fd = c.sock.SocketHandle();
    const qint64 taken = fillKernel(fd);
    const bool settled = QTest::qWaitFor(
        [&] {
            // The buffers have settled once every byte taken is either unread at the peer
            // (FIONREAD) or still in the object's send queue (TIOCOUTQ).
            return ioctlCount(c.peer->descriptor(), FIONREAD) + ioctlCount(fd, TIOCOUTQ) == taken;
        },
        kWatchdogMs);
    if (settled)
        stuck = taken;
    // The buffer is opened only after settling, so the bytes counted in `stuck` stay the ones
    // ahead of any later send.
    setSendBuffer(fd, 32768);
    return true;
}

qsizetype sendWithoutReading(Connection &c, const QByteArray &bytes, qsizetype from,
                             const std::function<qint64()> &progress)
{
    for (;;) {
        from = sendWhatFits(c.peer->descriptor(), bytes, from);
        if (from == bytes.size())
            return from;
        // The counter is read after sending, so progress made on the bytes just sent is what the
        // wait looks for.
        const qint64 before = progress();
        if (!QTest::qWaitFor([&] { return progress() != before; }, scaledMs(1000)))
            return from;
    }
}

BoundUdpReceiver::BoundUdpReceiver()
{
    sock.setListener(&events);
    // Listener and protocol are set before Bind, so the bind creates a datagram socket and its
    // "StatusChange 1" is recorded.
    sock.setProtocol(1);
    m_bound = sock.Bind(0, QStringLiteral("127.0.0.1"));
}
