#pragma once

#include <QByteArrayView>
#include <QString>

// Plain IPv4 socket calls for the socket class: the one place that talks to the system's socket
// interface and name service. Only UniSockDispatcher calls them (see its header). Addresses are
// 32-bit values in network byte order, ports in host order. Each call answers 0 or a socket error
// number (10004...; 11001... for the name service).
namespace SocketCalls {

// Opens a non-blocking socket that is not inherited by child processes: a datagram (UDP) or a
// stream (TCP) socket. A stream socket may bind a port whose earlier connections linger.
int openSocket(bool datagram, int &fd);
// Accepts a connection waiting on a listening socket as a non-blocking socket, with the peer's
// address and port.
int acceptConnection(int listenFd, int &fd, quint32 &address, int &port);
// Closes `fd`; the descriptor is gone afterwards whatever the answer.
int closeSocket(int fd);
// 0 when `fd` is a socket; 10038 when it is none (a negative `fd` included).
int checkSocket(int fd);

int bindSocket(int fd, quint32 address, int port);
// A connect that goes on in the background answers 10036 (operation now in progress).
int connectSocket(int fd, quint32 address, int port);
// The outcome of a connect that went on in the background, once the socket is writable.
int connectResult(int fd);
// Listens, letting as many connections wait to be accepted as the system allows (SOMAXCONN,
// which the kernel may lower further to net.core.somaxconn).
int listenSocket(int fd);
int localAddress(int fd, quint32 &address, int &port);
int peerAddress(int fd, quint32 &address, int &port);
// The size of the socket's receive or send buffer.
int bufferSize(int fd, bool receiving, int &size);
int enableBroadcast(int fd);
// Bytes waiting to be read; for a datagram socket, the size of the next datagram.
int bytesAvailable(int fd, int &count);

// Sends what the socket takes of the `count` pieces, in order, in one call, without blocking and
// without a signal for a broken connection; -1 and `error` on failure (10035 when it would block).
qint64 send(int fd, const QByteArrayView *pieces, int count, int &error);
// Sends one datagram to `address`:`port`, as `send`.
qint64 sendTo(int fd, const char *data, qint64 size, quint32 address, int port, int &error);
// Reads at most `size` bytes without blocking; -1 and `error` on failure.
qint64 receive(int fd, char *data, qint64 size, bool peek, int &error);

int hostName(QString &name);
// The address of the first interface that is up and not a loopback; false when there is none.
bool firstNetworkAddress(quint32 &address);
// The first IPv4 address of `name`, looked up synchronously.
int lookupHost(const QString &name, quint32 &address);
// The host name of `address`, looked up synchronously (the dotted address when it has none).
int lookupName(quint32 address, int port, QString &name);

} // namespace SocketCalls
