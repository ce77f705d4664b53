#pragma once

#include "unisock/socketnotificationreceiver_p.h"

#include <QByteArrayView>
#include <QObject>

#include <functional>
#include <map>

class QHostInfo;
class QSocketNotifier;

// The notification side of one UniSock object: it watches the object's sockets with
// QSocketNotifiers on the object's thread and turns their readiness into the five notification
// codes of SocketNotificationReceiver, handed to the receiver together with a socket error number
// (0 = success).
//
// The codes follow the socket's role and behave as the object expects of them:
// - Listening: 8 (accept) while a connection waits to be accepted.
// - Connecting: 16 (connect) once, with the outcome as its error; on success 2 (write) follows
//   and the socket becomes a stream.
// - Stream: 1 (read) while unread bytes wait; 32 (close) once when the peer has closed (after
//   every byte was read) or reset the connection (with its error); 2 (write) once after a send
//   would have blocked, when the socket can take more, and once in the next turn of the event
//   loop after the receiver asked for one (`requestWrite`).
// - Datagram: 1 while a datagram waits; 2 as for a stream.
// - Idle: nothing (a bound socket, or one whose connect failed).
//
// A readiness is handed to the receiver straight from the notifier's activation, in a turn of the
// event loop of its own. The notifiers stay on while their notification is handled, so that a
// notification costs no more than the system calls it leads to (switching a notifier on or off
// wakes the event loop, a system call each time). A condition that still holds afterwards (bytes
// left unread) gives a new notification, one that was dealt with gives none. Only a notifier that
// fires again while its own notification is still being handled (a handler that runs an event
// loop of its own) is switched off, until that handling ends.
//
// The end of a stream is found by the receiver's own read (`receive`), not by looking first: the
// read that meets the end, or a failure of the connection, answers "nothing" and the close
// notification follows in a turn of its own. The close notification, notifications forwarded from
// another object's dispatcher and the write notifications asked for are posted as queued calls.
//
// The receiver can also keep 1 (read) and 8 (accept) from coming for a while: paused until it
// says otherwise (a send queue too full to take the echoes of more reads), or held for a given
// time (a connection that cannot be accepted yet stays ready, and asking again at once would
// only fail again).
//
// Each socket opened or accepted here gets a serial number, kept per thread until it is closed.
// A posted notification whose socket was closed before it arrived is dropped, even when the
// descriptor number has been reused meanwhile.
//
// Host lookups run in Qt's resolver threads; their replies come back here, on the object's
// thread, and go to the receiver's lookupFinished with the lookup's id, a socket error number
// and the first IPv4 address found.
//
// `turn()` counts the turns of this thread's event loop: the object sends what it queues in one
// turn together.
//
// This class is the socket class's one door to the system. UniSock makes no system call of its
// own: opening, binding, listening, connecting, accepting, sending, reading, closing, asking a
// socket for its addresses and sizes, and looking names up all go through the members below,
// which alone call socketcalls.cpp (no other file includes it). Calls that change what a socket
// is watched for do so on the way (a listen, a connect that goes on in the background, a stream
// read that meets the end); the others are static and only pass the call on, so that a reader
// finds every way to the system here. Address text (ipv4address_p.h) is no system call and is
// used freely.
class UniSockDispatcher : public QObject
{
    Q_OBJECT
public:
    enum class Role
    {
        Idle,
        Listening,
        Connecting,
        Stream,
        Datagram
    };

    // Delivers to `receiver`, which must stay until it is detached.
    explicit UniSockDispatcher(SocketNotificationReceiver *receiver);
    ~UniSockDispatcher() override;

    // Whether this thread runs an event loop that can deliver notifications.
    static bool isAvailable();

    // The receiver is going away: nothing more is delivered to it.
    void detachReceiver() { m_receiver = nullptr; }
    bool hasReceiver() const { return m_receiver != nullptr; }
    // True while a notification is being handled by the receiver.
    bool isDelivering() const { return m_depth > 0; }

    // Opens a non-blocking socket; 0 or the socket error number.
    static int openSocket(bool datagram, int &fd);
    // Accepts a waiting connection as a non-blocking socket; 0 or the socket error number.
    static int acceptConnection(int listenFd, int &fd, quint32 &address, int &port);
    // Stops watching `fd` and closes it; 0 or the socket error number.
    int closeSocket(int fd);
    // Sends what the socket takes of the `count` pieces, in order, in one call; on would-block
    // (10035) a write notification is due once it can take more. -1 and `error` on failure.
    qint64 send(int fd, const QByteArrayView *pieces, int count, int &error);
    // Reads what a stream socket holds, at most `size` bytes. The end of the stream or a failure
    // of the connection answers 0, as when nothing waits: reading stops and the close
    // notification (with the failure's number) comes in a turn of its own. -1 and `error` only
    // for a read that would block.
    qint64 receive(int fd, char *data, qint64 size, int &error);
    // Posts a write notification for `fd` for the next turn of the event loop, unless one is on
    // its way already.
    void requestWrite(int fd);
    // The number of the event loop's current turn on this thread: it changes each time the loop
    // wakes up. Stays the same where the loop does not tell (a dispatcher without the signal).
    static quint64 turn();
    qint64 sendTo(int fd, const char *data, qint64 size, quint32 address, int port, int &error);

    // Watches `fd` for this object in `role`, replacing an earlier watch of it here. 0 or the
    // socket error number (the descriptor is no socket).
    int watch(int fd, Role role);
    void setRole(int fd, Role role);
    // Stops watching `fd` without closing it: another object takes it over.
    void release(int fd);
    // Posts a notification for `fd` on to the dispatcher of another object.
    void forward(UniSockDispatcher *target, int fd, int code, int error);
    // No read or accept notification for `fd` while `paused`; one that is due comes once it is
    // resumed. The close of a stream is seen through its reads, so it waits too.
    void pauseReading(int fd, bool paused);
    // No read or accept notification for `fd` during the next `msec` milliseconds.
    void holdReading(int fd, int msec);

    // Starts looking `name` up without blocking; the lookup's id, or -1 when it was not started.
    int startLookup(const QString &name);

    // Binds `fd` to `address` (network byte order; Ipv4Address::kAny for every interface) and
    // `port` (0: one the system chooses). 0 or the socket error number.
    static int bindSocket(int fd, quint32 address, int port);
    // Makes the bound `fd` listen and watches it for connections to accept. 0 or the socket error
    // number (the watch unchanged).
    int listenSocket(int fd);
    // Starts connecting `fd` to `address`:`port` without blocking. 0 when the connect goes on
    // (or has completed) and its outcome comes as the connect notification; else the socket error
    // number, and nothing more comes.
    int connectSocket(int fd, quint32 address, int port);
    // The address and port `fd` is bound to, or its peer's. 0 or the socket error number.
    static int localAddress(int fd, quint32 &address, int &port);
    static int peerAddress(int fd, quint32 &address, int &port);
    // The size of the socket's receive buffer: what one read can take. 0 or the socket error
    // number (`size` unchanged).
    static int receiveBufferSize(int fd, int &size);
    // Lets the datagram socket `fd` send to broadcast addresses. 0 or the socket error number.
    static int enableBroadcast(int fd);
    // Bytes waiting to be read; for a datagram socket, the size of the next datagram. 0 or the
    // socket error number.
    static int bytesAvailable(int fd, int &count);
    // Reads the next datagram of `fd` into at most `size` bytes, without blocking: what it holds
    // beyond is gone with it, unless `peek` leaves it waiting. -1 and `error` on failure.
    static qint64 receiveDatagram(int fd, char *data, qint64 size, bool peek, int &error);
    // Drops the next datagram of `fd`, if one waits.
    static void dropDatagram(int fd);

    // This computer's host name. 0 or the socket error number.
    static int hostName(QString &name);
    // The address of the first interface that is up and not a loopback; false when there is none.
    static bool firstNetworkAddress(quint32 &address);
    // The first IPv4 address of `name`, looked up synchronously. 0 or the name service's number.
    static int lookupHostNow(const QString &name, quint32 &address);
    // The host name of `address`, looked up synchronously (the dotted address when it has none).
    static int lookupNameNow(quint32 address, int port, QString &name);

    // For tests only: `fault` runs before every send and sendTo with the socket; an errno it
    // answers (not 0) fails that call as the system would have, without sending. A test uses
    // it for failures the kernel gives rarely and at will of its own (ENOBUFS, EAGAIN on a
    // datagram socket). An empty function removes it.
    static void setSendFaultForTesting(std::function<int(int fd)> fault);

private:
    struct Watch
    {
        Role role = Role::Idle;
        quint64 serial = 0;
        QSocketNotifier *reader = nullptr;
        QSocketNotifier *writer = nullptr;
        // A read (or accept) notification, or a write notification, is being handled.
        bool reading = false;
        bool writing = false;
        // The notifier fired again meanwhile: it stays off until the handling ends.
        bool readNested = false;
        bool writeNested = false;
        bool writeWanted = false;
        bool writeRequested = false;
        bool closeSeen = false;
        bool readPaused = false;
        bool readHeld = false;
    };

    void onReadable(int fd);
    void onWritable(int fd);
    // Hands a notification of the socket's own notifiers to the receiver now, and lets the
    // notifier fire again afterwards.
    void deliverNow(int fd, int code, int error, quint64 serial);
    void post(int fd, int code, int error, quint64 serial);
    void deliverPosted(int fd, int code, int error, quint64 serial);
    void lookupDone(const QHostInfo &info);
    // Runs `call` on the receiver, if any. Exceptions of event handlers stop here: they must not
    // cross the event loop.
    template <typename Call> void callReceiver(const char *what, int detail, Call &&call);
    void update(Watch &watch);
    void unwatch(int fd);
    // Passes on the socket error number of a failed send; a would-block turns the write watch
    // on.
    int sendFailed(int fd, int error);

    SocketNotificationReceiver *m_receiver;
    int m_depth = 0;
    std::map<int, Watch> m_watches;
};
