/*
 * Wraps the POSIX IPv4 socket and resolver calls and turns each failure into a socket error
 * number, through socketErrorFromErrno or, for the name service, lookupError. Descriptors are
 * opened and accepted non-blocking and close-on-exec. Accept, connect, send and receive calls are
 * retried while interrupted by a signal (EINTR), and sends and receives also pass MSG_DONTWAIT.
 * Addresses pass through in network byte order untouched, while ports are converted with htons and
 * ntohs here, so callers hold ports in host order.
 */
#include "unisock/socketcalls_p.h"
#include "unisock/socketerrors_p.h"

#include <QVarLengthArray>

#include <arpa/inet.h>
#include <cerrno>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// The port is cast to 16 bits and keeps only its low bits: 70000 becomes 4464.
sockaddr_in socketAddress(quint32 address, int port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<quint16>(port));
    sa.sin_addr.s_addr = address;
    return sa;
}

// Must run right after the failing call, before anything else can change errno.
int lastError()
{
    return socketErrorFromErrno(errno);
}

// The name service number for a getaddrinfo/getnameinfo result, or the socket error of
// `errnoValue` when the resolver reports a system error.
int lookupError(int lookupResult, int errnoValue)
{
    // EAI_SYSTEM is the only result whose cause lies in errno, which is why the caller hands in
    // the errno it read just after the resolver returned.
    switch (lookupResult) {
    case 0:
        return 0;
    case EAI_NONAME:
        return SocketError::HostNotFound;
    case EAI_AGAIN:
        return SocketError::TryAgain;
#ifdef EAI_NODATA
    case EAI_NODATA:
        return SocketError::NoData;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: // the name exists, with addresses of another family only
        return SocketError::NoData;
#endif
    case EAI_FAMILY:
        return SocketError::AddressFamilyNotSupported;
    case EAI_MEMORY:
        return SocketError::NoBufferSpace;
    case EAI_SYSTEM:
        return socketErrorFromErrno(errnoValue);
    default: // EAI_FAIL and anything the resolver adds
        return SocketError::NoRecovery;
    }
}

} // namespace

namespace SocketCalls {

// On failure `fd` is left as it was and only the error number comes back.
int openSocket(bool datagram, int &fd)
{
    const int type = (datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_NONBLOCK | SOCK_CLOEXEC;
    const int socket = ::socket(AF_INET, type, datagram ? IPPROTO_UDP : IPPROTO_TCP);
    if (socket < 0)
        return lastError();
    if (!datagram) {
        // A port whose earlier connections still linger in TIME_WAIT can be bound again, as
        // listeners expect after a restart; two sockets still cannot listen on one port.
        const int on = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    fd = socket;
    return 0;
}

// Only an interrupted accept is retried; an empty backlog comes back as the error of EAGAIN.
int acceptConnection(int listenFd, int &fd, quint32 &address, int &port)
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    int socket;
    do {
        socket = ::accept4(listenFd, reinterpret_cast<sockaddr *>(&peer), &length,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (socket < 0 && errno == EINTR);
    if (socket < 0)
        return lastError();
    fd = socket;
    address = peer.sin_addr.s_addr;
    port = ntohs(peer.sin_port);
    return 0;
}

int closeSocket(int fd)
{
    // The descriptor is gone after close() whatever it answers; EINTR is no failure.
    if (::close(fd) != 0 && errno != EINTR)
        return lastError();
    return 0;
}

// SO_TYPE is read only as a probe: getsockopt fails for anything that is not an open socket, and
// the type itself is thrown away.
int checkSocket(int fd)
{
    if (fd < 0)
        return socketErrorFromErrno(EBADF);
    int type = 0;
    socklen_t length = sizeof type;
    return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 ? 0 : lastError();
}

int bindSocket(int fd, quint32 address, int port)
{
    const sockaddr_in sa = socketAddress(address, port);
    return ::bind(fd, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) == 0 ? 0 : lastError();
}

// On this non-blocking socket connect normally fails with EINPROGRESS, which is not retried; the
// caller waits for writability and then asks connectResult.
int connectSocket(int fd, quint32 address, int port)
{
    const sockaddr_in sa = socketAddress(address, port);
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr *>(&sa), sizeof sa);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : lastError();
}

// SO_ERROR holds the pending error of the background connect; if getsockopt itself fails, its own
// errno is reported instead.
int connectResult(int fd)
{
    int status = 0;
    socklen_t length = sizeof status;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &length) != 0)
        status = errno;
    return socketErrorFromErrno(status);
}

int listenSocket(int fd)
{
    return ::listen(fd, SOMAXCONN) == 0 ? 0 : lastError();
}

// After binding port 0 this is how the port the system picked is learned.
int localAddress(int fd, quint32 &address, int &port)
{
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &length) != 0)
        return lastError();
    address = sa.sin_addr.s_addr;
    port = ntohs(sa.sin_port);
    return 0;
}

int peerAddress(int fd, quint32 &address, int &port)
{
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&sa), &length) != 0)
        return lastError();
    address = sa.sin_addr.s_addr;
    port = ntohs(sa.sin_port);
    return 0;
}

int bufferSize(int fd, bool receiving, int &size)
{
    int value = 0;
    socklen_t length = sizeof value;
    if (::getsockopt(fd, SOL_SOCKET, receiving ? SO_RCVBUF : SO_SNDBUF, &value, &length) != 0)
        return lastError();
    size = value;
    return 0;
}

int enableBroadcast(int fd)
{
    const int on = 1;
    return ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 ? 0 : lastError();
}

int bytesAvailable(int fd, int &count)
{
    int value = 0;
    if (::ioctl(fd, FIONREAD, &value) != 0)
        return lastError();
    count = value;
    return 0;
}

// One iovec per view lets every queued piece go out in a single sendmsg; the answer may be fewer
// bytes than the pieces hold. MSG_NOSIGNAL turns a broken connection into an EPIPE error instead
// of SIGPIPE.
qint64 send(int fd, const QByteArrayView *pieces, int count, int &error)
{
    // Up to 64 vectors stay on the stack; more spill to the heap.
    QVarLengthArray<iovec, 64> vectors(count);
    for (int i = 0; i < count; ++i)
        vectors[i] = {const_cast<char *>(pieces[i].data()), size_t(pieces[i].size())};
    msghdr message{};
    message.msg_iov = vectors.data();
    message.msg_iovlen = size_t(vectors.size());
    ssize_t n;
    do {
        n = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        error = lastError();
    return n;
}

qint64 sendTo(int fd, const char *data, qint64 size, quint32 address, int port, int &error)
{
    const sockaddr_in sa = socketAddress(address, port);
    ssize_t n;
    do {
        n = ::sendto(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT,
                     reinterpret_cast<const sockaddr *>(&sa), sizeof sa);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        error = lastError();
    return n;
}

// A stream socket answering 0 means the peer closed its side; with peek the bytes stay queued for
// the next receive.
qint64 receive(int fd, char *data, qint64 size, bool peek, int &error)
{
    ssize_t n;
    do {
        n = ::recv(fd, data, static_cast<size_t>(size), MSG_DONTWAIT | (peek ? MSG_PEEK : 0));
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        error = lastError();
    return n;
}

int hostName(QString &name)
{
    // gethostname may leave a truncated name without a terminator; giving it one byte less keeps
    // the zeroed last byte as the end.
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return lastError();
    name = QString::fromLocal8Bit(buffer);
    return 0;
}

// The interfaces are walked in the order getifaddrs lists them, and the loop stops at the first
// match; the list is freed whether or not one was found.
bool firstNetworkAddress(quint32 &address)
{
    ifaddrs *interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return false;
    bool found = false;
    for (const ifaddrs *i = interfaces; i && !found; i = i->ifa_next) {
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && (i->ifa_flags & IFF_UP) &&
            !(i->ifa_flags & IFF_LOOPBACK)) {
            address = reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr;
            found = true;
        }
    }
    ::freeifaddrs(interfaces);
    return found;
}

int lookupHost(const QString &name, quint32 &address)
{
    addrinfo hints{};
    // Asking for AF_INET and one socket type keeps getaddrinfo from listing each address once per
    // type, so taking the first entry takes the first address.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *result = nullptr;
    const int status = ::getaddrinfo(name.toLocal8Bit().constData(), nullptr, &hints, &result);
    // errno is read at once, as it counts only for EAI_SYSTEM.
    if (status != 0)
        return lookupError(status, errno);
    address = reinterpret_cast<const sockaddr_in *>(result->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(result);
    return 0;
}

// Without NI_NAMEREQD getnameinfo gives the numeric address when no name is known, so success does
// not prove a name exists; the port has no effect because no service name is asked for.
int lookupName(quint32 address, int port, QString &name)
{
    const sockaddr_in sa = socketAddress(address, port);
    char host[256] = {};
    const int status = ::getnameinfo(reinterpret_cast<const sockaddr *>(&sa), sizeof sa, host,
                                     sizeof host, nullptr, 0, 0);
    if (status != 0)
        return lookupError(status, errno);
    name = QString::fromLocal8Bit(host);
    return 0;
}

} // namespace SocketCalls
