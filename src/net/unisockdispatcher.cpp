#include "netlog.h"
#include "socketerrors_p.h"
#include "threadtable_p.h"
#include "unisock.h"
#include "unisockdispatcher_p.h"

#include <QAbstractEventDispatcher>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <exception>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Serial numbers of the sockets opened or accepted on this thread and not yet closed.
thread_local ThreadTable<int, quint64> t_socketSerials;
thread_local quint64 t_lastSerial = 0;

void remember(int fd)
{
    t_socketSerials.insert(fd, ++t_lastSerial);
}

quint64 serialOf(int fd)
{
    return t_socketSerials.value(fd, 0);
}

std::function<void(int)> &sendHook()
{
    static std::function<void(int)> hook;
    return hook;
}

std::function<int(int)> &sendFault()
{
    static std::function<int(int)> fault;
    return fault;
}

// The errno a test wants the next send on `fd` to fail with; 0 for none.
int injectedFault(int fd)
{
    return sendFault() ? sendFault()(fd) : 0;
}

// The socket error number of a finished lookup and, on success, its first IPv4 address in
// network byte order.
int lookupResult(const QHostInfo &info, quint32 &address)
{
    switch (info.error()) {
    case QHostInfo::NoError:
        for (const QHostAddress &found : info.addresses()) {
            if (found.protocol() == QAbstractSocket::IPv4Protocol) {
                address = qToBigEndian(found.toIPv4Address());
                return 0;
            }
        }
        return 11004; // the name exists, but has no IPv4 address
    case QHostInfo::HostNotFound:
        return 11001;
    case QHostInfo::UnknownError:
        break;
    }
    // Qt reports every other resolver failure as unknown; the usual one is a name server that
    // did not answer, which the socket errors call a temporary failure.
    return 11002;
}

} // namespace

UniSockDispatcher::UniSockDispatcher(UniSock *owner) : m_owner(owner) {}

UniSockDispatcher::~UniSockDispatcher() = default;

bool UniSockDispatcher::isAvailable()
{
    return QAbstractEventDispatcher::instance(QThread::currentThread()) != nullptr;
}

int UniSockDispatcher::openSocket(bool datagram, int &fd)
{
    const int type = (datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_NONBLOCK | SOCK_CLOEXEC;
    const int socket = ::socket(AF_INET, type, datagram ? IPPROTO_UDP : IPPROTO_TCP);
    if (socket < 0)
        return socketErrorFromErrno(errno);
    if (!datagram) {
        // A port whose earlier connections still linger in TIME_WAIT can be bound again, as
        // listeners expect after a restart; two sockets still cannot listen on one port.
        const int on = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    remember(socket);
    fd = socket;
    return 0;
}

int UniSockDispatcher::acceptConnection(int listenFd, int &fd, quint32 &address, int &port)
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    int socket;
    do {
        socket = ::accept4(listenFd, reinterpret_cast<sockaddr *>(&peer), &length,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (socket < 0 && errno == EINTR);
    if (socket < 0)
        return socketErrorFromErrno(errno);
    remember(socket);
    fd = socket;
    address = peer.sin_addr.s_addr;
    port = ntohs(peer.sin_port);
    return 0;
}

int UniSockDispatcher::closeSocket(int fd)
{
    unwatch(fd);
    t_socketSerials.remove(fd);
    // The descriptor is gone after close() whatever it answers; EINTR is no failure.
    if (::close(fd) != 0 && errno != EINTR)
        return socketErrorFromErrno(errno);
    return 0;
}

int UniSockDispatcher::sendFailed(int fd, int errnoValue)
{
    // A send that would block waits for the write notification, which is on only meanwhile.
    const int error = socketErrorFromErrno(errnoValue);
    if (error == 10035) {
        const auto it = m_watches.find(fd);
        if (it != m_watches.end()) {
            it->second.writeWanted = true;
            update(it->second);
        }
    }
    return error;
}

qint64 UniSockDispatcher::send(int fd, const char *data, qint64 size, int &error)
{
    if (const int fault = injectedFault(fd)) {
        error = sendFailed(fd, fault);
        return -1;
    }
    ssize_t n;
    do {
        n = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n >= 0) {
        if (n > 0 && sendHook())
            sendHook()(fd);
        return n;
    }
    error = sendFailed(fd, errno);
    return -1;
}

qint64 UniSockDispatcher::sendTo(int fd, const char *data, qint64 size, quint32 address, int port,
                                 int &error)
{
    if (const int fault = injectedFault(fd)) {
        error = sendFailed(fd, fault);
        return -1;
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<quint16>(port));
    sa.sin_addr.s_addr = address;
    ssize_t n;
    do {
        n = ::sendto(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT,
                     reinterpret_cast<const sockaddr *>(&sa), sizeof sa);
    } while (n < 0 && errno == EINTR);
    if (n >= 0)
        return n;
    error = sendFailed(fd, errno);
    return -1;
}

int UniSockDispatcher::watch(int fd, Role role)
{
    int type = 0;
    socklen_t length = sizeof type;
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0)
        return socketErrorFromErrno(fd < 0 ? EBADF : errno);
    unwatch(fd);
    if (serialOf(fd) == 0)
        remember(fd);

    Watch &watch = m_watches[fd];
    watch.role = role;
    watch.serial = serialOf(fd);
    watch.reader = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    watch.writer = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(watch.reader, &QSocketNotifier::activated, this, [this, fd] { onReadable(fd); });
    connect(watch.writer, &QSocketNotifier::activated, this, [this, fd] { onWritable(fd); });
    update(watch);
    return 0;
}

void UniSockDispatcher::setRole(int fd, Role role)
{
    const auto it = m_watches.find(fd);
    if (it == m_watches.end())
        return;
    it->second.role = role;
    update(it->second);
}

void UniSockDispatcher::release(int fd)
{
    unwatch(fd);
}

void UniSockDispatcher::forward(UniSockDispatcher *target, int fd, int code, int error)
{
    target->post(fd, code, error, serialOf(fd), true);
}

template <typename Call>
void UniSockDispatcher::callOwner(const char *what, int detail, Call &&call)
{
    if (!m_owner)
        return;
    ++m_depth;
    try {
        call(*m_owner);
    } catch (const std::exception &e) {
        qCWarning(lcNet) << "event handler threw," << what << detail << "dropped:" << e.what();
    } catch (...) {
        qCWarning(lcNet) << "event handler threw," << what << detail << "dropped";
    }
    --m_depth;
}

int UniSockDispatcher::startLookup(const QString &name)
{
    return QHostInfo::lookupHost(name, this, [this](const QHostInfo &info) { lookupDone(info); });
}

void UniSockDispatcher::setSendHookForTesting(std::function<void(int)> hook)
{
    sendHook() = std::move(hook);
}

void UniSockDispatcher::setSendFaultForTesting(std::function<int(int)> fault)
{
    sendFault() = std::move(fault);
}

void UniSockDispatcher::lookupDone(const QHostInfo &info)
{
    quint32 address = 0;
    const int error = lookupResult(info, address);
    callOwner("lookup reply", info.lookupId(),
              [&](UniSock &owner) { owner.lookupReply(info.lookupId(), error, address); });
}

void UniSockDispatcher::unwatch(int fd)
{
    const auto it = m_watches.find(fd);
    if (it == m_watches.end())
        return;
    // Never called from a notifier's own activation (that only posts), so deleting is safe.
    delete it->second.reader;
    delete it->second.writer;
    m_watches.erase(it);
}

void UniSockDispatcher::update(Watch &watch)
{
    const bool readable =
        watch.role == Role::Listening || watch.role == Role::Stream || watch.role == Role::Datagram;
    const bool writable = watch.role == Role::Stream || watch.role == Role::Datagram;
    watch.reader->setEnabled(readable && !watch.readPosted && !watch.closeSeen);
    watch.writer->setEnabled(!watch.writePosted &&
                             (watch.role == Role::Connecting || (writable && watch.writeWanted)));
}

void UniSockDispatcher::onReadable(int fd)
{
    const auto it = m_watches.find(fd);
    if (it == m_watches.end())
        return;
    Watch &watch = it->second;
    int code = ReadCode;
    int error = 0;
    switch (watch.role) {
    case Role::Listening:
        code = AcceptCode;
        break;
    case Role::Datagram:
        break;
    case Role::Stream: {
        // Bytes waiting make a read notification; the end of the stream, reached only after
        // every byte was read, makes the one close notification.
        char byte;
        const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (n <= 0) {
            code = CloseCode;
            error = n < 0 ? socketErrorFromErrno(errno) : 0;
            watch.closeSeen = true;
        }
        break;
    }
    case Role::Idle:
    case Role::Connecting:
        update(watch);
        return;
    }
    watch.readPosted = true;
    update(watch);
    post(fd, code, error, watch.serial, false);
}

void UniSockDispatcher::onWritable(int fd)
{
    const auto it = m_watches.find(fd);
    if (it == m_watches.end())
        return;
    Watch &watch = it->second;
    if (watch.role == Role::Connecting) {
        int status = 0;
        socklen_t length = sizeof status;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &length) != 0)
            status = errno;
        watch.writePosted = true;
        if (status != 0) {
            watch.role = Role::Idle;
            update(watch);
            post(fd, ConnectCode, socketErrorFromErrno(status), watch.serial, false);
            return;
        }
        watch.role = Role::Stream;
        update(watch);
        post(fd, ConnectCode, 0, watch.serial, false);
        post(fd, WriteCode, 0, watch.serial, false);
        return;
    }
    if (!watch.writeWanted) {
        update(watch);
        return;
    }
    watch.writeWanted = false;
    watch.writePosted = true;
    update(watch);
    post(fd, WriteCode, 0, watch.serial, false);
}

void UniSockDispatcher::post(int fd, int code, int error, quint64 serial, bool forwarded)
{
    QMetaObject::invokeMethod(
        this,
        [this, fd, code, error, serial, forwarded] { deliver(fd, code, error, serial, forwarded); },
        Qt::QueuedConnection);
}

void UniSockDispatcher::deliver(int fd, int code, int error, quint64 serial, bool forwarded)
{
    // A socket closed since the notification was posted: its descriptor may already belong
    // to another socket.
    if (serialOf(fd) != serial)
        return;
    callOwner("notification", code, [&](UniSock &owner) { owner.WndProc(fd, code, error); });
    if (forwarded)
        return;
    const auto it = m_watches.find(fd);
    if (it == m_watches.end() || it->second.serial != serial)
        return;
    if (code == WriteCode || code == ConnectCode)
        it->second.writePosted = false;
    else
        it->second.readPosted = false;
    update(it->second);
}
