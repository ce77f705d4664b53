/*
 * Turns socket readiness into queued notifications for a SocketNotificationReceiver on the current
 * thread's event loop. Each watched descriptor has a Watch holding a read and a write
 * QSocketNotifier, and update sets both from the role and the flags. When a notifier fires,
 * onReadable or onWritable sets a posted flag, which turns that notifier off, and posts a call.
 * deliver later checks the socket's serial, calls the receiver, clears the flag and re-enables the
 * notifier. Per-thread serials keep a descriptor number reused by a new socket from getting the
 * old socket's notifications. Host lookups go through QHostInfo and come back as lookupFinished.
 */
#include "net/unisockdispatcher_p.h"

#include "net/netlog.h"
#include "net/socketcalls_p.h"
#include "net/socketerrors_p.h"
#include "net/threadtable_p.h"

#include <QAbstractEventDispatcher>
#include <QHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <exception>

using Receiver = SocketNotificationReceiver;

namespace {

// Serial numbers of the sockets opened or accepted on this thread and not yet closed.
thread_local ThreadTable<int, quint64> t_socketSerials;
// Serials start at 1 (pre-increment), so 0 means "not known".
thread_local quint64 t_lastSerial = 0;

void remember(int fd)
{
    // A reused descriptor number gets a new serial, replacing the old one.
    t_socketSerials.insert(fd, ++t_lastSerial);
}

quint64 serialOf(int fd)
{
    // 0 for a descriptor neither opened, accepted nor watched on this thread since its last close.
    return t_socketSerials.value(fd, 0);
}

std::function<void(int)> &sendHook()
{
    // One hook for the whole process, shared by every thread and dispatcher.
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
        // Reached when every address found is IPv6, or none was listed.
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

UniSockDispatcher::UniSockDispatcher(SocketNotificationReceiver *receiver) : m_receiver(receiver) {}

UniSockDispatcher::~UniSockDispatcher() = default;

bool UniSockDispatcher::isAvailable()
{
    // The notifiers and queued calls below need an event dispatcher on this thread.
    return QAbstractEventDispatcher::instance(QThread::currentThread()) != nullptr;
}

int UniSockDispatcher::openSocket(bool datagram, int &fd)
{
    if (const int error = SocketCalls::openSocket(datagram, fd))
        return error;
    // Only a socket with a serial gets its notifications delivered.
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

int UniSockDispatcher::closeSocket(int fd)
{
    // The notifiers go before the descriptor closes. Dropping the serial makes deliver discard
    // anything still queued for this socket.
    unwatch(fd);
    t_socketSerials.remove(fd);
    return SocketCalls::closeSocket(fd);
}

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

qint64 UniSockDispatcher::send(int fd, const char *data, qint64 size, int &error)
{
    // An injected fault skips the real send and fails exactly as a system error of that errno
    // would.
    if (const int fault = injectedFault(fd)) {
        error = sendFailed(fd, socketErrorFromErrno(fault));
        return -1;
    }
    const qint64 n = SocketCalls::send(fd, data, size, error);
    if (n >= 0) {
        // The hook runs only when at least one byte went out.
        if (n > 0 && sendHook())
            sendHook()(fd);
        return n;
    }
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

int UniSockDispatcher::watch(int fd, Role role)
{
    // The descriptor is checked before any old watch is dropped, so a failing check leaves the
    // existing watch in place.
    if (const int error = SocketCalls::checkSocket(fd))
        return error;
    // Watching again replaces the old notifiers; the new Watch starts with every flag cleared.
    unwatch(fd);
    // A descriptor that is known keeps its serial; one opened elsewhere gets a serial here.
    if (serialOf(fd) == 0)
        remember(fd);

    Watch &watch = m_watches[fd];
    watch.role = role;
    watch.serial = serialOf(fd);
    watch.reader = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    watch.writer = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(watch.reader, &QSocketNotifier::activated, this, [this, fd] { onReadable(fd); });
    connect(watch.writer, &QSocketNotifier::activated, this, [this, fd] { onWritable(fd); });
    // The new notifiers take the state of the role at once, for example none for Idle.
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
    // The serial comes from this thread's table. The post is queued on target, and its deliver
    // compares the serial with the table of the thread target runs on. Being forwarded, the
    // notification touches no watch there.
    target->post(fd, code, error, serialOf(fd), true);
}

void UniSockDispatcher::pauseReading(int fd, bool paused)
{
    const auto it = m_watches.find(fd);
    // Nothing changes when the state is already the one asked for, or the descriptor is not
    // watched.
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
    // Holding is separate from pausing: reading resumes only once neither applies.
    it->second.readHeld = true;
    update(it->second);
    // The socket may be gone by then, and its number taken by another one.
    const quint64 serial = it->second.serial;
    QTimer::singleShot(msec, this, [this, fd, serial] {
        const auto found = m_watches.find(fd);
        if (found == m_watches.end() || found->second.serial != serial)
            return;
        found->second.readHeld = false;
        update(found->second);
    });
}

template <typename Call>
void UniSockDispatcher::callReceiver(const char *what, int detail, Call &&call)
{
    // Without a receiver, the call is dropped.
    if (!m_receiver)
        return;
    // m_depth counts receiver calls in progress, including nested ones.
    ++m_depth;
    // An exception from the receiver is logged and dropped, so it never unwinds into the event
    // loop.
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
    // Returns the lookup id that lookupFinished later reports; the reply runs lookupDone through
    // this object.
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
    // On failure, the receiver gets 0 as the address.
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
    // Never called from a notifier's own activation (that only posts), so deleting is safe.
    delete it->second.reader;
    delete it->second.writer;
    m_watches.erase(it);
}

void UniSockDispatcher::update(Watch &watch)
{
    // Listening, Stream and Datagram sockets read. The writer is on while Connecting, or for
    // Stream and Datagram while a write is wanted. Idle has both off. Each posted flag keeps its
    // notifier off until deliver clears it.
    const bool readable =
        watch.role == Role::Listening || watch.role == Role::Stream || watch.role == Role::Datagram;
    const bool writable = watch.role == Role::Stream || watch.role == Role::Datagram;
    watch.reader->setEnabled(readable && !watch.readPosted && !watch.closeSeen &&
                             !watch.readPaused && !watch.readHeld);
    watch.writer->setEnabled(!watch.writePosted &&
                             (watch.role == Role::Connecting || (writable && watch.writeWanted)));
}

void UniSockDispatcher::onReadable(int fd)
{
    const auto it = m_watches.find(fd);
    if (it == m_watches.end())
        return;
    Watch &watch = it->second;
    // A datagram keeps the plain read notification.
    int code = Receiver::ReadCode;
    int error = 0;
    switch (watch.role) {
    case Role::Listening:
        code = Receiver::AcceptCode;
        break;
    case Role::Datagram:
        break;
    case Role::Stream: {
        // Bytes waiting make a read notification; the end of the stream, reached only after
        // every byte was read, makes the one close notification.
        int peekError = 0;
        // Peeks without taking bytes. A would-block or interrupted answer returns without changing
        // the notifier, so the next readiness tries again.
        const qint64 n = SocketCalls::peekStream(fd, peekError);
        if (n < 0 &&
            (peekError == SocketError::WouldBlock || peekError == SocketError::Interrupted))
            return;
        // 0 is an orderly end, reported with error 0; any other failure closes with that error.
        // closeSeen keeps the reader off for good.
        if (n <= 0) {
            code = Receiver::CloseCode;
            error = n < 0 ? peekError : 0;
            watch.closeSeen = true;
        }
        break;
    }
    case Role::Idle:
    case Role::Connecting:
        // Readiness in these roles is not reported; update turns the reader off.
        update(watch);
        return;
    }
    watch.readPosted = true;
    update(watch);
    // The flag is set and the notifier turned off before the post, so at most one read
    // notification per socket waits in the queue.
    post(fd, code, error, watch.serial, false);
}

void UniSockDispatcher::onWritable(int fd)
{
    const auto it = m_watches.find(fd);
    if (it == m_watches.end())
        return;
    Watch &watch = it->second;
    if (watch.role == Role::Connecting) {
        // The writer fires when a background connect ends; connectResult gives its outcome.
        const int status = SocketCalls::connectResult(fd);
        watch.writePosted = true;
        if (status != 0) {
            // A failed connect goes Idle, which turns both notifiers off, and reports the error.
            watch.role = Role::Idle;
            update(watch);
            post(fd, Receiver::ConnectCode, status, watch.serial, false);
            return;
        }
        // As a stream, the socket starts reading, and the write notification follows the connect
        // notification in queue order.
        watch.role = Role::Stream;
        update(watch);
        post(fd, Receiver::ConnectCode, 0, watch.serial, false);
        post(fd, Receiver::WriteCode, 0, watch.serial, false);
        return;
    }
    // Nobody asked to write: update turns the writer off without posting.
    if (!watch.writeWanted) {
        update(watch);
        return;
    }
    watch.writeWanted = false;
    watch.writePosted = true;
    update(watch);
    post(fd, Receiver::WriteCode, 0, watch.serial, false);
}

void UniSockDispatcher::post(int fd, int code, int error, quint64 serial, bool forwarded)
{
    // Queued, so the receiver always runs from the event loop, never inside a notifier's
    // activation; that is what lets unwatch delete notifiers.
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
    callReceiver("notification", code,
                 [&](Receiver &receiver) { receiver.socketNotification(fd, code, error); });
    // A forwarded notification has no watch here to re-enable.
    if (forwarded)
        return;
    const auto it = m_watches.find(fd);
    // After a release or close, or for another socket now on this number, no flag is left to
    // clear.
    if (it == m_watches.end() || it->second.serial != serial)
        return;
    // Clears the flag set when this notification was posted, and update turns the notifier back
    // on.
    if (code == Receiver::WriteCode || code == Receiver::ConnectCode)
        it->second.writePosted = false;
    else
        it->second.readPosted = false;
    update(it->second);
}
