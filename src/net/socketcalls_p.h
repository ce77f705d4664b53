#pragma once

#include <QString>

// Plain IPv4 socket calls for the socket class. Addresses are 32-bit values in network byte
// order, ports in host order. Each call answers 0 or a socket error number (10004...; 11001...
// for the name service).
namespace SocketCalls {

// Every interface of this computer, and the value a failed address look-up gives.
inline constexpr quint32 kAnyAddress = 0;
inline constexpr quint32 kInvalidAddress = 0xffffffffu;

int bindSocket(int fd, quint32 address, int port);
// A connect that goes on in the background answers 10036 (operation now in progress).
int connectSocket(int fd, quint32 address, int port);
int listenSocket(int fd, int backlog);
int localAddress(int fd, quint32 &address, int &port);
int peerAddress(int fd, quint32 &address, int &port);
// The size of the socket's receive or send buffer.
int bufferSize(int fd, bool receiving, int &size);
int enableBroadcast(int fd);
// Bytes waiting to be read; for a datagram socket, the size of the next datagram.
int bytesAvailable(int fd, int &count);
// Reads at most `size` bytes without blocking; -1 and `error` on failure.
qint64 receive(int fd, char *data, qint64 size, bool peek, int &error);

int hostName(QString &name);
// The address of the first interface that is up and not a loopback; false when there is none.
bool firstNetworkAddress(quint32 &address);
// The first IPv4 address of `name`, looked up synchronously.
int lookupHost(const QString &name, quint32 &address);
// The host name of `address`, looked up synchronously (the dotted address when it has none).
int lookupName(quint32 address, int port, QString &name);

// Reads dotted text ("a.b.c.d" and its shorter forms) as an address.
bool parseDotted(const QString &text, quint32 &address);
QString dotted(quint32 address);

} // namespace SocketCalls
