/*
 * Wraps the socket system calls and Qt socket notifiers for one receiver, turning socket readiness
 * into notification codes delivered to that receiver. Each socket gets a per-thread serial number
 * when it is opened, accepted or first watched. Queued deliveries and timers carry that serial and
 * give up when the descriptor's current serial differs. Notifier activations go through onReadable
 * or onWritable to deliverNow, which marks the watch as busy while the receiver runs and clears
 * the mark afterwards; update then recomputes both notifiers from the role and flags. Close,
 * forwarded and requested write notifications go through post to deliverPosted in a later turn,
 * and every call into the receiver passes callReceiver, whose depth count makes unwatch defer
 * deleting notifiers.
 */
#include "unisock/unisockdispatcher_p.h"

#include "unisock/netlog.h"
#include "unisock/socketcalls_p.h"
#include "unisock/socketerrors_p.h"
#include "unisock/threadtable_p.h"

#include <QAbstractEventDispatcher>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <exception>

using Receiver = SocketNotificationReceiver;

namespace {

// Serial numbers of the sockets opened or accepted on this thread and not yet closed.
thread_local ThreadTable<int, quint64> t_socketSerials;
// Incremented before use, so the first serial is 1 and serialOf can use 0 for an unknown
// descriptor.
thread_local quint64 t_lastSerial = 0;

// Because the counter only grows, a reused descriptor number gets a serial different from its
// earlier socket's.
void remember(int fd)
{
    t_socketSerials.insert(fd, ++t_lastSerial);
}

// Answers 0 for a descriptor not opened, accepted or watched on this thread, or closed since.
quint64 serialOf(int fd)
{
    return t_socketSerials.value(fd, 0);
}

// A function-local static shared by every thread, unlike the thread_local tables; empty until a
// test sets it.
std::function<int(int)> &sendFault()
{
    static std::function<int(int)> fault;
    return fault;
}

// The turns of this thread's event loop, counted when its dispatcher wakes up.
thread_local quint64 t_turn = 1;
// The dispatcher already connected, so countTurns connects once per dispatcher; the QPointer turns
// null if that dispatcher is destroyed, letting a new one be connected.
thread_local QPointer<QAbstractEventDispatcher> t_countedDispatcher;

// Runs in each constructor; several dispatchers on one thread share one connection and one
// counter. With no event dispatcher, t_turn stays as it is.
void countTurns()
{
    QAbstractEventDispatcher *const dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher || t_countedDispatcher == dispatcher)
        return;
    t_countedDispatcher = dispatcher;
    // The dispatcher is also the connection's context, so the lambda goes with it.
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, [] { ++t_turn; });
}

// The errno a test wants the next send on `fd` to fail with; 0 for none.
int injectedFault(int fd)
{
    // Checks for an empty function first, since calling an empty std::function throws.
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
        return SocketError::NoData; // the name exists, but has no IPv4 address
    case QHostInfo::HostNotFound:
        return SocketError::HostNotFound;
    case QHostInfo::UnknownError:
        break;
    }
    // Qt reports every other resolver failure as unknown; the usual one is a name server that
    // did not answer, which the socket errors call a temporary failure.
    return SocketError::TryAgain;
}

} // namespace

// The receiver is not owned here; countTurns makes turn() advance on this thread.
UniSockDispatcher::UniSockDispatcher(SocketNotificationReceiver *receiver) : m_receiver(receiver)
{
    countTurns();
}

UniSockDispatcher::~UniSockDispatcher() = default;

// Notifiers and queued calls both need an event dispatcher on the current thread.
bool UniSockDispatcher::isAvailable()
{
    return QAbstractEventDispatcher::instance(QThread::currentThread()) != nullptr;
}

// The serial is recorded before any watch, so a later watch keeps it and notifications posted
// meanwhile stay valid.
int UniSockDispatcher::openSocket(bool datagram, int &fd)
{
    if (const int error = SocketCalls::openSocket(datagram, fd))
        return error;
    remember(fd);
    return 0;
}

int UniSockDispatcher::acceptConnection(int listenFd, int &fd, quint32 &address, int &port)
{
    if (const int error = SocketCalls::acceptConnection(listenFd, fd, address, port))
        return error;
    remember(fd);
    return 0;
}

// Unwatching first removes the notifiers before the descriptor number can be reused; dropping the
// serial makes notifications still queued for this socket be discarded in deliverPosted.
int UniSockDispatcher::closeSocket(int fd)
{
    unwatch(fd);
    t_socketSerials.remove(fd);
    return SocketCalls::closeSocket(fd);
}

// Only a would-block arms the write notifier, and update enables it only for a stream or datagram
// role; other errors and unwatched descriptors pass through unchanged.
int UniSockDispatcher::sendFailed(int fd, int error)
{
    // A send that would block waits for the write notification, which is on only meanwhile.
    if (error == SocketError::WouldBlock) {
        const auto it = m_watches.find(fd);
        if (it != m_watches.end()) {
            it->second.writeWanted = true;
            update(it->second);
        }
    }
    return error;
}

qint64 UniSockDispatcher::send(int fd, const QByteArrayView *pieces, int count, int &error)
{
    // An injected errno is mapped and then goes through sendFailed exactly like a real failure,
    // without sending.
    if (const int fault = injectedFault(fd)) {
        error = sendFailed(fd, socketErrorFromErrno(fault));
        return -1;
    }
    // Zero bytes sent still counts as success.
    const qint64 n = SocketCalls::send(fd, pieces, count, error);
    if (n >= 0)
        return n;
    error = sendFailed(fd, error);
    return -1;
}

qint64 UniSockDispatcher::sendTo(int fd, const char *data, qint64 size, quint32 address, int port,
                                 int &error)
{
    if (const int fault = injectedFault(fd)) {
        error = sendFailed(fd, socketErrorFromErrno(fault));
        return -1;
    }
    const qint64 n = SocketCalls::sendTo(fd, data, size, address, port, error);
    if (n >= 0)
        return n;
    error = sendFailed(fd, error);
    return -1;
}

qint64 UniSockDispatcher::receive(int fd, char *data, qint64 size, int &error)
{
    const qint64 n = SocketCalls::receive(fd, data, size, false, error);
    if (n > 0)
        return n;
    // An interrupted read is reported as a would-block, so the caller simply tries later.
    if (n < 0 && (error == SocketError::WouldBlock || error == SocketError::Interrupted)) {
        error = SocketError::WouldBlock;
        return -1;
    }
    // The end of the stream, reached only after every byte was read, or a failure of the
    // connection: reading stops, and the one close notification follows.
    const auto it = m_watches.find(fd);
    if (it != m_watches.end() && !it->second.closeSeen) {
        it->second.closeSeen = true;
        update(it->second);
        // Error 0 for an orderly end (n == 0), the socket's error number for a failure.
        post(fd, Receiver::CloseCode, n < 0 ? error : 0, it->second.serial);
    }
    error = 0;
    return 0;
}

// writeRequested suppresses duplicates until deliverPosted clears it; an unwatched descriptor gets
// nothing.
void UniSockDispatcher::requestWrite(int fd)
{
    const auto it = m_watches.find(fd);
    if (it == m_watches.end() || it->second.writeRequested)
        return;
    it->second.writeRequested = true;
    post(fd, Receiver::WriteCode, 0, it->second.serial);
}

quint64 UniSockDispatcher::turn()
{
    return t_turn;
}

// checkSocket rejects a non-socket before any state changes; a descriptor from elsewhere gets a
// fresh serial here, a known one keeps its own.
int UniSockDispatcher::watch(int fd, Role role)
{
    if (const int error = SocketCalls::checkSocket(fd))
        return error;
    unwatch(fd);
    if (serialOf(fd) == 0)
        remember(fd);

    // The old entry was erased by unwatch, so this inserts a Watch with every flag false.
    Watch &watch = m_watches[fd];
    watch.role = role;
    watch.serial = serialOf(fd);
    // Parented to this object, so the notifiers also go with the dispatcher.
    watch.reader = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    watch.writer = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    // The lambdas capture the number, not an iterator, because the map can change before they
    // fire; each handler looks the descriptor up again.
    connect(watch.reader, &QSocketNotifier::activated, this, [this, fd] { onReadable(fd); });
    connect(watch.writer, &QSocketNotifier::activated, this, [this, fd] { onWritable(fd); });
    update(watch);
    return 0;
}

// An unwatched descriptor is ignored, so listen or connect on it changes no watch.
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

// The serial comes from the calling thread's table; deliverPosted drops the notification if the
// target's own table disagrees.
void UniSockDispatcher::forward(UniSockDispatcher *target, int fd, int code, int error)
{
    target->post(fd, code, error, serialOf(fd));
}

void UniSockDispatcher::pauseReading(int fd, bool paused)
{
    const auto it = m_watches.find(fd);
    // Returning on an unchanged state spares an update call.
    if (it == m_watches.end() || it->second.readPaused == paused)
        return;
    it->second.readPaused = paused;
    update(it->second);
}

void UniSockDispatcher::holdReading(int fd, int msec)
{
    const auto it = m_watches.find(fd);
    if (it == m_watches.end())
        return;
    it->second.readHeld = true;
    update(it->second);
    // The socket may be gone by then, and its number taken by another one.
    const quint64 serial = it->second.serial;
    // Example: fd 7 with serial 3 held for 100 ms, then closed, and a new socket watched as fd 7
    // with serial 4; the timer sees 4 != 3 and leaves the new watch alone. The context object
    // drops the timer if this dispatcher is destroyed.
    QTimer::singleShot(msec, this, [this, fd, serial] {
        const auto found = m_watches.find(fd);
        if (found == m_watches.end() || found->second.serial != serial)
            return;
        found->second.readHeld = false;
        update(found->second);
    });
}

// m_depth counts receiver calls in progress, nested ones included when a handler runs an event
// loop; catching every exception keeps the decrement balanced. Without a receiver nothing runs and
// the depth stays unchanged.
template <typename Call>
void UniSockDispatcher::callReceiver(const char *what, int detail, Call &&call)
{
    if (!m_receiver)
        return;
    ++m_depth;
    try {
        call(*m_receiver);
    } catch (const std::exception &e) {
        qCWarning(lcNet) << "event handler threw," << what << detail << "dropped:" << e.what();
    } catch (...) {
        qCWarning(lcNet) << "event handler threw," << what << detail << "dropped";
    }
    --m_depth;
}

int UniSockDispatcher::startLookup(const QString &name)
{
    // With this object as context, the reply runs on its thread, and not at all once it is
    // destroyed.
    return QHostInfo::lookupHost(name, this, [this](const QHostInfo &info) { lookupDone(info); });
}

int UniSockDispatcher::bindSocket(int fd, quint32 address, int port)
{
    return SocketCalls::bindSocket(fd, address, port);
}

int UniSockDispatcher::listenSocket(int fd)
{
    // Only a successful listen changes the role; a failure leaves the watch as it was.
    if (const int error = SocketCalls::listenSocket(fd))
        return error;
    setRole(fd, Role::Listening);
    return 0;
}

int UniSockDispatcher::connectSocket(int fd, quint32 address, int port)
{
    const int error = SocketCalls::connectSocket(fd, address, port);
    // An immediate success is treated like one in progress: the Connecting role turns the writer
    // on, and onWritable reports the outcome either way.
    if (error != 0 && error != SocketError::WouldBlock && error != SocketError::InProgress)
        return error;
    // The outcome arrives as a connect notification, once the socket is writable.
    setRole(fd, Role::Connecting);
    return 0;
}

int UniSockDispatcher::localAddress(int fd, quint32 &address, int &port)
{
    return SocketCalls::localAddress(fd, address, port);
}

int UniSockDispatcher::peerAddress(int fd, quint32 &address, int &port)
{
    return SocketCalls::peerAddress(fd, address, port);
}

int UniSockDispatcher::receiveBufferSize(int fd, int &size)
{
    return SocketCalls::bufferSize(fd, true, size);
}

int UniSockDispatcher::enableBroadcast(int fd)
{
    return SocketCalls::enableBroadcast(fd);
}

int UniSockDispatcher::bytesAvailable(int fd, int &count)
{
    return SocketCalls::bytesAvailable(fd, count);
}

qint64 UniSockDispatcher::receiveDatagram(int fd, char *data, qint64 size, bool peek, int &error)
{
    return SocketCalls::receive(fd, data, size, peek, error);
}

// The error is ignored: with nothing waiting, the non-blocking read just fails.
void UniSockDispatcher::dropDatagram(int fd)
{
    // A read of one byte takes the whole datagram.
    char byte;
    int error = 0;
    SocketCalls::receive(fd, &byte, 1, false, error);
}

int UniSockDispatcher::hostName(QString &name)
{
    return SocketCalls::hostName(name);
}

bool UniSockDispatcher::firstNetworkAddress(quint32 &address)
{
    return SocketCalls::firstNetworkAddress(address);
}

int UniSockDispatcher::lookupHostNow(const QString &name, quint32 &address)
{
    return SocketCalls::lookupHost(name, address);
}

int UniSockDispatcher::lookupNameNow(quint32 address, int port, QString &name)
{
    return SocketCalls::lookupName(address, port, name);
}

void UniSockDispatcher::setSendFaultForTesting(std::function<int(int)> fault)
{
    sendFault() = std::move(fault);
}

void UniSockDispatcher::lookupDone(const QHostInfo &info)
{
    // Stays 0 when the lookup failed or found no IPv4 address.
    quint32 address = 0;
    const int error = lookupResult(info, address);
    callReceiver("lookup reply", info.lookupId(), [&](Receiver &receiver) {
        receiver.lookupFinished(info.lookupId(), error, address);
    });
}

void UniSockDispatcher::unwatch(int fd)
{
    const auto it = m_watches.find(fd);
    if (it == m_watches.end())
        return;
    // A handler may close the socket from within its notifier's own activation: the notifiers
    // then go once control is back in the event loop, switched off until then.
    for (QSocketNotifier *notifier : {it->second.reader, it->second.writer}) {
        // m_depth counts any receiver call in progress, not only one for this descriptor, so
        // deletion is deferred whenever a handler is running.
        if (m_depth > 0) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        } else {
            delete notifier;
        }
    }
    m_watches.erase(it);
}

void UniSockDispatcher::update(Watch &watch)
{
    // Example: Connecting enables only the writer; a Stream enables the reader, and the writer
    // only after a would-block; Idle leaves both off.
    const bool readable =
        watch.role == Role::Listening || watch.role == Role::Stream || watch.role == Role::Datagram;
    const bool writable = watch.role == Role::Stream || watch.role == Role::Datagram;
    // QSocketNotifier::setEnabled does nothing when the state does not change.
    watch.reader->setEnabled(readable && !watch.readNested && !watch.closeSeen &&
                             !watch.readPaused && !watch.readHeld);
    watch.writer->setEnabled(!watch.writeNested &&
                             (watch.role == Role::Connecting || (writable && watch.writeWanted)));
}

void UniSockDispatcher::onReadable(int fd)
{
    const auto it = m_watches.find(fd);
    if (it == m_watches.end())
        return;
    Watch &watch = it->second;
    // A second firing during its own handling switches the reader off until deliverNow clears
    // readNested.
    if (watch.reading) {
        watch.readNested = true;
        update(watch);
        return;
    }
    int code = Receiver::ReadCode;
    switch (watch.role) {
    case Role::Listening:
        code = Receiver::AcceptCode;
        break;
    case Role::Stream:
    case Role::Datagram:
        break;
    case Role::Idle:
    case Role::Connecting:
        // Idle and Connecting sockets deliver nothing; update switches the reader off.
        update(watch);
        return;
    }
    watch.reading = true;
    deliverNow(fd, code, 0, watch.serial);
}

void UniSockDispatcher::onWritable(int fd)
{
    const auto it = m_watches.find(fd);
    if (it == m_watches.end())
        return;
    Watch &watch = it->second;
    if (watch.writing) {
        watch.writeNested = true;
        update(watch);
        return;
    }
    const quint64 serial = watch.serial;
    if (watch.role == Role::Connecting) {
        // Success makes the socket a Stream and the connect notification is followed by a write
        // one; failure makes it Idle and only the connect notification comes.
        const int status = SocketCalls::connectResult(fd);
        watch.role = status != 0 ? Role::Idle : Role::Stream;
        // Updating before delivery switches the writer off, since a fresh Stream has writeWanted
        // false.
        update(watch);
        watch.writing = true;
        deliverNow(fd, Receiver::ConnectCode, status, serial);
        // The connect handler may have closed the socket or given it another role.
        const auto after = m_watches.find(fd);
        if (status != 0 || after == m_watches.end() || after->second.serial != serial ||
            after->second.role != Role::Stream)
            return;
        // Set again because the deliverNow just above cleared it.
        after->second.writing = true;
        deliverNow(fd, Receiver::WriteCode, 0, serial);
        return;
    }
    // A firing that no send asked for only switches the writer off.
    if (!watch.writeWanted) {
        update(watch);
        return;
    }
    // Cleared before delivery: a send in the handler that would block again sets it back through
    // sendFailed.
    watch.writeWanted = false;
    update(watch);
    watch.writing = true;
    deliverNow(fd, Receiver::WriteCode, 0, serial);
}

void UniSockDispatcher::deliverNow(int fd, int code, int error, quint64 serial)
{
    callReceiver("notification", code,
                 [&](Receiver &receiver) { receiver.socketNotification(fd, code, error); });
    // The handler may have closed the socket, handed it over, or watched a new one under the
    // same number.
    const auto it = m_watches.find(fd);
    // The serial check leaves alone a new socket watched under the same number.
    if (it == m_watches.end() || it->second.serial != serial)
        return;
    Watch &watch = it->second;
    if (code == Receiver::WriteCode || code == Receiver::ConnectCode) {
        watch.writing = false;
        watch.writeNested = false;
    } else {
        watch.reading = false;
        watch.readNested = false;
    }
    update(watch);
}

void UniSockDispatcher::post(int fd, int code, int error, quint64 serial)
{
    // Posted events are discarded with their object, so nothing runs after this dispatcher is
    // destroyed.
    QMetaObject::invokeMethod(
        this, [this, fd, code, error, serial] { deliverPosted(fd, code, error, serial); },
        Qt::QueuedConnection);
}

void UniSockDispatcher::deliverPosted(int fd, int code, int error, quint64 serial)
{
    // A socket closed since the notification was posted: its descriptor may already belong
    // to another socket.
    if (serialOf(fd) != serial)
        return;
    // Cleared before the handler runs, so the handler can ask for the next write notification
    // itself.
    if (code == Receiver::WriteCode) {
        const auto it = m_watches.find(fd);
        if (it != m_watches.end() && it->second.serial == serial)
            it->second.writeRequested = false;
    }
    callReceiver("notification", code,
                 [&](Receiver &receiver) { receiver.socketNotification(fd, code, error); });
}
