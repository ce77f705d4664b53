#pragma once

#include "eventrecorder.h"
#include "rawpeer.h"

#include "unisock/unisock.h"

#include <QByteArray>
#include <QMetaType>

#include <functional>
#include <memory>

// The set-ups the socket tests share: a listener that accepts, an accepted connection, a jammed
// connection and a bound UDP receiver, all on 127.0.0.1. Each answers whether it got there, for
// the test to check with QVERIFY.

Q_DECLARE_METATYPE(UniSock::SocketState)

// Binds `sock` to 127.0.0.1, on a port the system chooses, and listens; false when either fails.
// A `sendBuffer` above 0 is set on the socket before it listens: the connections it accepts
// inherit it.
bool listenOnLoopback(UniSock &sock, int sendBuffer = 0);

// A listener on 127.0.0.1 that accepts every connection offered to it, inside its
// ConnectionRequest: into `taker` when one is set, else into a new object, `accepted`, that
// replaces the one before. A test may set `events.onConnectionRequest` to take over instead.
class AcceptingListener
{
public:
    AcceptingListener();

    bool isListening() const { return m_listening; }
    int port() const { return listener.LocalPort(); }

    UniSock listener;
    EventRecorder events;
    UniSock *taker = nullptr;
    std::unique_ptr<UniSock> accepted;

private:
    bool m_listening = false;
};

// An accepted TCP connection: `sock` took it from `peer` through `listener`, on 127.0.0.1.
struct Connection
{
    UniSock listener;
    UniSock sock;
    EventRecorder events;
    std::unique_ptr<RawPeer> peer;
};

// Connects `c` in `mode`, then forgets the events of the hand-over. A listener send buffer
// above 0 is inherited by the accepted socket; a peer receive buffer above 0 bounds its window.
bool connectPeer(Connection &c, int mode = 0, int listenerSendBuffer = 0,
                 int peerReceiveBuffer = 0);

// Connects `c` as connectPeer does, with small buffers, and jams it: the object's socket is
// filled until nothing moves, the peer's window and the object's send buffer full, the peer
// reading nothing. `stuck` is set to the bytes that jam it (they reach the peer before anything
// sent later), or -1 when the connection did not settle. The object's send buffer is then opened
// to 32 KiB: room for some bytes of a send, far fewer than a large one. False when the connection
// could not be made.
bool connectJammed(Connection &c, qint64 &stuck);

// The peer of `c` sends `bytes` from `from` on, as much as the kernel takes, and reads nothing:
// until every byte is sent, or until the object has made no progress for a second (`progress`
// answers the same). Answers how far the peer got.
qsizetype sendWithoutReading(Connection &c, const QByteArray &bytes, qsizetype from,
                             const std::function<qint64()> &progress);

// Sends from `from` on what the kernel takes of `bytes` on `fd` without blocking; answers how far
// it got.
qsizetype sendWhatFits(int fd, const QByteArray &bytes, qsizetype from);

// A UDP object bound to 127.0.0.1 on a port the system chooses, its events recorded from the
// start ("StatusChange 1" first).
struct BoundUdpReceiver
{
    BoundUdpReceiver();

    bool isBound() const { return m_bound; }
    int port() const { return sock.LocalPort(); }

    UniSock sock;
    EventRecorder events;

private:
    bool m_bound = false;
};
