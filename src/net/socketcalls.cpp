/*
 * Thin wrappers over the POSIX IPv4 socket and name calls. Each call turns errno, or a resolver
 * status, into the socket class's error numbers through socketErrorFromErrno or
 * socketErrorFromLookup. Addresses pass through unchanged in network byte order. Only ports are
 * converted, with htons and ntohs. Calls that can be cut short by a signal, connect and recv, are
 * retried on EINTR.
 */
#include "socketcalls_p.h"
#include "socketerrors_p.h"

#include <arpa/inet.h>
#include <cerrno>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The address is stored as given, already in network order; the port goes to network order, so 80
// is stored as htons(80).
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

} // namespace

namespace SocketCalls {

int bindSocket(int fd, quint32 address, int port)
{
    const sockaddr_in sa = socketAddress(address, port);
    return ::bind(fd, reinterpret_cast<const sockaddr *>(&sa), sizeof sa) == 0 ? 0 : lastError();
}

int connectSocket(int fd, quint32 address, int port)
{
    const sockaddr_in sa = socketAddress(address, port);
    int result;
    // A connect cut short by a signal is retried. Any other failure, such as one still in
    // progress, goes to lastError.
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr *>(&sa), sizeof sa);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : lastError();
}

int listenSocket(int fd, int backlog)
{
    return ::listen(fd, backlog) == 0 ? 0 : lastError();
}

int localAddress(int fd, quint32 &address, int &port)
{
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &length) != 0)
        return lastError();
    address = sa.sin_addr.s_addr;
    // ntohs gives the port back in host order, matching what the bind and connect calls take.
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
    // The size is the value the kernel reports for the option, unchanged.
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

qint64 receive(int fd, char *data, qint64 size, bool peek, int &error)
{
    ssize_t n;
    do {
        // MSG_DONTWAIT keeps the call non-blocking whatever the socket's mode; with peek, the
        // bytes stay queued for the next read. A stream at its end returns 0.
        n = ::recv(fd, data, static_cast<size_t>(size), MSG_DONTWAIT | (peek ? MSG_PEEK : 0));
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        error = lastError();
    return n;
}

int hostName(QString &name)
{
    char buffer[256] = {};
    // Reading at most size-1 bytes into a zeroed buffer keeps a terminating NUL even when the name
    // is cut short.
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return lastError();
    name = QString::fromLocal8Bit(buffer);
    return 0;
}

bool firstNetworkAddress(quint32 &address)
{
    ifaddrs *interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return false;
    bool found = false;
    // Walks the interfaces in the order getifaddrs lists them and stops at the first IPv4 one that
    // is up and not a loopback; entries without an address are skipped.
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
    hints.ai_family = AF_INET;
    // The socket type keeps getaddrinfo from listing each address once per type; only the first
    // result is used.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *result = nullptr;
    const int status = ::getaddrinfo(name.toLocal8Bit().constData(), nullptr, &hints, &result);
    // errno is passed along for the resolver status that reports a system error.
    if (status != 0)
        return socketErrorFromLookup(status, errno);
    address = reinterpret_cast<const sockaddr_in *>(result->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(result);
    return 0;
}

int lookupName(quint32 address, int port, QString &name)
{
    const sockaddr_in sa = socketAddress(address, port);
    char host[256] = {};
    // With no flags, getnameinfo falls back to the numeric form when the address has no name. No
    // service buffer is given, so the port is not looked up.
    const int status = ::getnameinfo(reinterpret_cast<const sockaddr *>(&sa), sizeof sa, host,
                                     sizeof host, nullptr, 0, 0);
    if (status != 0)
        return socketErrorFromLookup(status, errno);
    name = QString::fromLocal8Bit(host);
    return 0;
}

bool parseDotted(const QString &text, quint32 &address)
{
    in_addr parsed{};
    // Empty text is refused before inet_aton, which also accepts the shorter forms, such as "10.1"
    // for 10.0.0.1.
    if (text.isEmpty() || ::inet_aton(text.toLatin1().constData(), &parsed) == 0)
        return false;
    address = parsed.s_addr;
    return true;
}

QString dotted(quint32 address)
{
    in_addr value{};
    value.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &value, text, sizeof text);
    return QString::fromLatin1(text);
}

} // namespace SocketCalls
