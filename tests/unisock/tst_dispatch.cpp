/*
 * Tests UniSock's event dispatch over real loopback sockets: listening, accepting inside and
 * outside the request handler, data in both directions, a peer's close or reset, refused connects,
 * sends that must wait for the socket to drain, handlers that close or delete the object,
 * datagrams, descriptor leaks, a full accept backlog and running out of descriptors. Each test
 * attaches an EventRecorder as the object's listener, drives the event loop through
 * QTest::qWaitFor and compares the recorded event strings exactly. Handlers are lambdas capturing
 * locals by reference and run only inside those waits, so every captured local must outlive the
 * last wait. Helpers in the anonymous namespace look at the process's own descriptors through
 * /proc/self/fd and raw sockets.
 */
#include "eventrecorder.h"
#include "rawpeer.h"
#include "socketsetups.h"

#include "testtime.h"
#include "unisock/unisock.h"
#include "unisock/unisockerror.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QScopeGuard>
#include <QTest>
#include <QVariant>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Upper bound for each wait on the event loop, so a test fails instead of hanging when an expected
// event never comes.
const int kWatchdogMs = scaledMs(10000);

int openDescriptors()
{
    // Tests only compare two counts taken this same way, so only the difference between them
    // matters.
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
        .size();
}

// The descriptor of this process's end of a loopback connection accepted on `localPort` from
// `peerPort`; -1 when there is none.
int acceptedDescriptor(int localPort, int peerPort)
{
    // Walks every open descriptor; ones that are not sockets, and the listening socket, which has
    // no peer, fail getsockname or getpeername and are skipped.
    const QStringList entries =
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        const int fd = entry.toInt();
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t localLength = sizeof local;
        socklen_t peerLength = sizeof peer;
        // Requiring both ports picks the server side: the client's own end has the two ports
        // swapped, local being the peer port.
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLength) == 0 &&
            ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLength) == 0 &&
            local.sin_family == AF_INET && ntohs(local.sin_port) == localPort &&
            ntohs(peer.sin_port) == peerPort)
            return fd;
    }
    return -1;
}

int bytesWaiting(int fd)
{
    // FIONREAD stores how many bytes are queued for reading; if the ioctl fails the result stays
    // -1.
    int count = -1;
    ::ioctl(fd, FIONREAD, &count);
    return count;
}

// Returns the number of the UniSockError the call throws, or 0 when it returns normally; other
// exception types pass through.
int raisedNumber(const std::function<void()> &call)
{
    try {
        call();
    } catch (const UniSockError &e) {
        return e.number();
    }
    return 0;
}

QByteArray takeBytes(UniSock &sock)
{
    QVariant data;
    int varType = 8192 + 17;
    // An empty array stands for a failed GetData as well as for no data.
    if (!sock.GetData(data, &varType))
        return QByteArray();
    return data.toByteArray();
}

// Leaves this process without a free descriptor while it lives: the limit of open descriptors
// goes down to just above the highest one open, and every free number below it is taken. The
// limit and the numbers come back at its end.
class NoFreeDescriptors
{
public:
    // Example: with descriptors 0, 1, 2 and 5 open, the limit becomes 6 and the loop takes 3 and
    // 4, after which open fails with EMFILE.
    NoFreeDescriptors()
    {
        int highest = 0;
        const QStringList open =
            QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot);
        for (const QString &entry : open)
            highest = std::max(highest, entry.toInt());
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = static_cast<rlim_t>(highest) + 1;
        // When lowering fails nothing is taken and isExhausted stays false, which the test using
        // this class checks.
        if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0)
            return;
        m_lowered = true;
        // Opens /dev/null until open fails, filling every free number below the lowered limit.
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            m_taken.push_back(fd);
        // Only a stop for EMFILE counts as exhausted; any other failure of open leaves it false.
        m_exhausted = errno == EMFILE;
    }
    // The taken descriptors are closed, and the limit is restored only if it was actually lowered.
    ~NoFreeDescriptors()
    {
        for (const int fd : m_taken)
            ::close(fd);
        if (m_lowered)
            ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    // A copy would close the same descriptors twice and restore the limit twice.
    NoFreeDescriptors(const NoFreeDescriptors &) = delete;
    NoFreeDescriptors &operator=(const NoFreeDescriptors &) = delete;

    bool isExhausted() const { return m_exhausted; }

private:
    // The limit in force before the constructor lowered it.
    rlimit m_saved{};
    bool m_lowered = false;
    bool m_exhausted = false;
    std::vector<int> m_taken;
};

// A client whose connect to `port` goes on without blocking; -1 when it could not start.
int startConnect(int port)
{
    // A failed socket() also ends as -1: connect on -1 fails with an error other than EINPROGRESS.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<quint16>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A non-blocking connect reports EINPROGRESS while the handshake runs; on loopback it may also
    // succeed at once and return 0.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// How many of `clients` have completed their connect, waiting for them (without running the
// event loop) until all have or `ms` milliseconds have passed.
int connectedWithin(const std::vector<int> &clients, int ms)
{
    QDeadlineTimer deadline(ms);
    // Marks clients whose connect has finished, successfully or not, so they are no longer polled.
    std::vector<bool> done(clients.size(), false);
    int connected = 0;
    while (connected < int(clients.size()) && !deadline.hasExpired()) {
        // The poll list is rebuilt each round from the unfinished clients; `which` maps a poll
        // slot back to its index in `clients`.
        std::vector<pollfd> waiting;
        std::vector<size_t> which;
        for (size_t i = 0; i < clients.size(); ++i) {
            if (!done[i]) {
                waiting.push_back({clients[i], POLLOUT, 0});
                which.push_back(i);
            }
        }
        // A timeout or a poll error just goes round again; the loop condition then checks the
        // deadline.
        if (::poll(waiting.data(), waiting.size(), int(deadline.remainingTime())) <= 0)
            continue;
        for (size_t k = 0; k < waiting.size(); ++k) {
            // POLLERR and POLLHUP also end a client's wait, but it is counted only if SO_ERROR is
            // 0. Example: of three clients one is refused, so all finish and the result is 2.
            if (!(waiting[k].revents & (POLLOUT | POLLERR | POLLHUP)))
                continue;
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(waiting[k].fd, SOL_SOCKET, SO_ERROR, &error, &length);
            done[which[k]] = true;
            if (error == 0)
                ++connected;
        }
    }
    return connected;
}

} // namespace

// Each slot that has a _data twin runs once per row of that table, reading the row through QFETCH.
class TestDispatch : public QObject
{
    Q_OBJECT
private slots:
    void unacceptedConnectionIsClosed();
    void acceptInsideConnectionRequest_data();
    void acceptInsideConnectionRequest();
    void earlyBytesFollowTheConnection_data();
    void earlyBytesFollowTheConnection();
    void peerEndsTheConnection_data();
    void peerEndsTheConnection();
    void connectByNumber();
    void refusedConnect();
    void sendWaitsForWriteNotification();
    void handlersReenterTheObject_data();
    void handlersReenterTheObject();
    void notifierQuietWhileItsHandlerRuns();
    void datagrams();
    void manyConnectionsLeaveNoDescriptor();
    void connectionsWaitToBeAccepted();
    void outOfDescriptorsPausesAccepting();
};

void TestDispatch::unacceptedConnectionIsClosed()
{
    UniSock listener;
    EventRecorder events;
    QStringList requests;
    // Request details are read inside the handler, the only time the test expects them to be set.
    events.onConnectionRequest = [&](int id) {
        QCOMPARE(id, listener.identity());
        requests << QStringLiteral("%1:%2").arg(listener.RequestIP()).arg(listener.RequestPort());
        QVERIFY(!listener.RequestHost().isEmpty());
    };
    listener.setListener(&events);
    QVERIFY(listenOnLoopback(listener));
    // Startup events from listenOnLoopback are dropped so that only the requests are compared.
    events.events.clear();

    RawPeer first(listener.LocalPort());
    QVERIFY(QTest::qWaitFor([&] { return first.drain(); }, kWatchdogMs));
    QCOMPARE(requests, QStringList({QStringLiteral("127.0.0.1:%1").arg(first.localPort())}));
    // Once the handler has returned without Accept, the request's address and port read empty
    // again.
    QCOMPARE(listener.RequestIP(), QString());
    QCOMPARE(listener.RequestPort(), 0);

    // Still listening.
    RawPeer second(listener.LocalPort());
    QVERIFY(QTest::qWaitFor([&] { return second.drain(); }, kWatchdogMs));
    // One request per peer and nothing else, though neither connection was accepted.
    QCOMPARE(events.events, QStringList({"ConnectionRequest", "ConnectionRequest"}));
    QCOMPARE(listener.State(), UniSock::Open);
}

void TestDispatch::acceptInsideConnectionRequest_data()
{
    QTest::addColumn<bool>("byListener");
    QTest::addColumn<QStringList>("takerEvents");
    QTest::newRow("fresh object") << false << QStringList({"StatusChange 7", "Connect"});
    QTest::newRow("the listener itself")
        << true
        << QStringList({"ConnectionRequest", "StatusChange 8", "StatusChange 0", "StatusChange 7",
                        "Connect"});
}

// In the listener row the listener closes itself inside its own ConnectionRequest handler and
// accepts on itself, so its close's status changes come before Connect.
void TestDispatch::acceptInsideConnectionRequest()
{
    QFETCH(bool, byListener);
    QFETCH(QStringList, takerEvents);

    UniSock listener;
    EventRecorder listenerEvents;
    listener.setListener(&listenerEvents);
    QVERIFY(listenOnLoopback(listener));
    const int port = listener.LocalPort();
    listenerEvents.events.clear();

    UniSock fresh;
    EventRecorder freshEvents;
    fresh.setListener(&freshEvents);
    UniSock &taker = byListener ? listener : fresh;
    EventRecorder &recorded = byListener ? listenerEvents : freshEvents;
    bool accepted = false;
    // Accept's result is kept so the test can check it after the wait, outside the handler.
    listenerEvents.onConnectionRequest = [&](int id) {
        if (byListener)
            listener.CloseSocket();
        accepted = taker.Accept(id);
    };

    RawPeer peer(port);
    QVERIFY(QTest::qWaitFor([&] { return taker.State() == UniSock::Connected; }, kWatchdogMs));
    QVERIFY(accepted);
    QCOMPARE(recorded.events, takerEvents);
    QCOMPARE(taker.RemoteHostIP(), QStringLiteral("127.0.0.1"));
    QCOMPARE(taker.RemotePort(), peer.localPort());
    QCOMPARE(taker.LocalPort(), port);
    QCOMPARE(taker.Protocol(), 0);

    // A connected TCP object refuses what only a closed one may do.
    QCOMPARE(raisedNumber([&] { taker.setRemotePort(81); }), 40020);
    QCOMPARE(raisedNumber([&] { taker.setRemoteHost(QStringLiteral("x")); }), 40020);
    QCOMPARE(raisedNumber([&] { taker.setLocalPort(1); }), 40020);
    QCOMPARE(raisedNumber([&] { taker.Listen(); }), 40020);
    // Accept is refused too, even with the listener's identity, which in the listener row is the
    // taker's own.
    QCOMPARE(raisedNumber([&] { taker.Accept(listener.identity()); }), 40020);

    // The connection carries bytes both ways.
    recorded.events.clear();
    QVERIFY(peer.send("ping"));
    QVERIFY(QTest::qWaitFor([&] { return taker.BytesReceived() == 4; }, kWatchdogMs));
    QCOMPARE(takeBytes(taker), QByteArray("ping"));
    QVERIFY(taker.SendData(QByteArray("pong")));
    // Drain is called on every round so that the peer's received bytes can grow while the wait
    // runs.
    QVERIFY(QTest::qWaitFor(
        [&] {
            peer.drain();
            return peer.received.size() >= 4;
        },
        kWatchdogMs));
    QCOMPARE(peer.received, QByteArray("pong"));
    // DataArrival 4 comes from "ping"; the two send events come from "pong".
    QCOMPARE(recorded.events, QStringList({"DataArrival 4", "SendProgress 4 0", "SendComplete"}));
}

void TestDispatch::earlyBytesFollowTheConnection_data()
{
    QTest::addColumn<bool>("heldByListener");
    QTest::addColumn<QStringList>("eventsWhenAcceptReturns");
    // Accepted at once: the bytes are still in the socket and arrive as its first read.
    QTest::newRow("read after the hand-over")
        << false << QStringList({"StatusChange 7", "Connect"});
    // The listener read them while the handler ran: Accept delivers them itself.
    QTest::newRow("held by the listener")
        << true << QStringList({"StatusChange 7", "Connect", "DataArrival 11"});
}

// The peer connects and sends before the event loop has run, so the bytes are waiting before the
// listener announces the connection.
void TestDispatch::earlyBytesFollowTheConnection()
{
    QFETCH(bool, heldByListener);
    QFETCH(QStringList, eventsWhenAcceptReturns);

    UniSock listener;
    EventRecorder listenerEvents;
    listener.setListener(&listenerEvents);
    QVERIFY(listenOnLoopback(listener));
    const int port = listener.LocalPort();

    RawPeer peer(port);
    QVERIFY(peer.isConnected());
    QVERIFY(peer.send("early bytes"));

    UniSock taker;
    EventRecorder takerEvents;
    taker.setListener(&takerEvents);
    QByteArray taken;
    takerEvents.onDataArrival = [&](int) { taken += takeBytes(taker); };
    QStringList atReturn;
    listenerEvents.onConnectionRequest = [&](int id) {
        if (heldByListener) {
            // Finds this process's end of the peer's connection by its ports and waits, inside the
            // handler, until its queue is empty, that is, until the listener has read the 11
            // bytes.
            const int fd = acceptedDescriptor(port, peer.localPort());
            QVERIFY(fd >= 0);
            QVERIFY(QTest::qWaitFor([&] { return bytesWaiting(fd) == 0; }, kWatchdogMs));
        }
        taker.Accept(id);
        // A snapshot taken when Accept returns tells whether DataArrival came from within Accept
        // or later from the event loop.
        atReturn = takerEvents.events;
    };

    QVERIFY(QTest::qWaitFor([&] { return takerEvents.events.size() >= 3; }, kWatchdogMs));
    QCOMPARE(atReturn, eventsWhenAcceptReturns);
    QCOMPARE(takerEvents.events, QStringList({"StatusChange 7", "Connect", "DataArrival 11"}));
    QCOMPARE(taken, QByteArray("early bytes"));
    // Nothing stays counted as received, because the DataArrival handler took every byte.
    QCOMPARE(taker.BytesReceived(), 0);
}

void TestDispatch::peerEndsTheConnection_data()
{
    QTest::addColumn<QByteArray>("lastBytes");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<UniSock::SocketState>("finalState");

    QTest::newRow("close") << QByteArray() << false
                           << QStringList({"Closing", "StatusChange 8", "StatusChange 0"})
                           << UniSock::Closed;
    // Bytes sent before the close are delivered first.
    QTest::newRow("bytes then close")
        << QByteArray("bye") << false
        << QStringList({"DataArrival 3", "Closing", "StatusChange 8", "StatusChange 0"})
        << UniSock::Closed;
    // A reset is a failure: reported, and the object stays as it was until it is closed.
    QTest::newRow("reset") << QByteArray() << true
                           << QStringList({"StatusChange 9",
                                           "Error 10054 UniSock.WndProc Connection reset by peer."})
                           << UniSock::Connected;
}

void TestDispatch::peerEndsTheConnection()
{
    QFETCH(QByteArray, lastBytes);
    QFETCH(bool, reset);
    QFETCH(QStringList, events);
    QFETCH(UniSock::SocketState, finalState);

    // Connection and connectPeer come from socketsetups.h and give a connected object with a
    // RawPeer at the other end.
    Connection c;
    QVERIFY(connectPeer(c));
    QByteArray taken;
    c.events.onDataArrival = [&](int) { taken += takeBytes(c.sock); };

    // An empty lastBytes row sends nothing before the close.
    if (!lastBytes.isEmpty())
        QVERIFY(c.peer->send(lastBytes));
    if (reset)
        c.peer->reset();
    else
        c.peer->close();

    // Waits only for as many events as expected, then compares exactly, so an extra or a missing
    // event fails.
    QVERIFY(QTest::qWaitFor([&] { return c.events.events.size() >= events.size(); }, kWatchdogMs));
    QCOMPARE(c.events.events, events);
    QCOMPARE(taken, lastBytes);
    QCOMPARE(c.sock.State(), finalState);
    // The handle is -1 exactly when the final state is Closed; after a reset the object keeps its
    // descriptor.
    QCOMPARE(c.sock.SocketHandle() == -1, finalState == UniSock::Closed);
}

void TestDispatch::connectByNumber()
{
    AcceptingListener listening;
    QVERIFY(listening.isListening());
    UniSock server;
    // The listener's accepted connection goes to `server`.
    listening.taker = &server;

    UniSock client;
    EventRecorder clientEvents;
    client.setListener(&clientEvents);
    client.setRemotePort(listening.port());
    // Port 0 keeps the port set before.
    QVERIFY(client.Connect(QStringLiteral("127.0.0.1")));
    // The Connecting status is reported before Connect returns.
    QCOMPARE(clientEvents.events, QStringList({"StatusChange 6"}));
    QCOMPARE(client.State(), UniSock::Connecting);

    QVERIFY(QTest::qWaitFor(
        [&] {
            return client.State() == UniSock::Connected && server.State() == UniSock::Connected;
        },
        kWatchdogMs));
    QCOMPARE(clientEvents.events, QStringList({"StatusChange 6", "StatusChange 7", "Connect"}));
    QCOMPARE(client.RemotePort(), listening.port());
    QCOMPARE(client.RemoteHostIP(), QStringLiteral("127.0.0.1"));
    // RemoteIP is the address in network byte order, taken as an int.
    QCOMPARE(client.RemoteIP(), static_cast<int>(htonl(INADDR_LOOPBACK)));

    // The client's own port, read from its descriptor, must be what the server sees as its remote
    // port.
    sockaddr_in local{};
    socklen_t length = sizeof local;
    QCOMPARE(::getsockname(client.SocketHandle(), reinterpret_cast<sockaddr *>(&local), &length),
             0);
    QCOMPARE(server.RemotePort(), ntohs(local.sin_port));

    // The client's close reaches the server as the peer's close.
    EventRecorder serverEvents;
    server.setListener(&serverEvents);
    QVERIFY(client.CloseSocket());
    QVERIFY(QTest::qWaitFor([&] { return server.State() == UniSock::Closed; }, kWatchdogMs));
    QCOMPARE(serverEvents.events, QStringList({"Closing", "StatusChange 8", "StatusChange 0"}));
}

void TestDispatch::refusedConnect()
{
    // A port that is bound but does not listen refuses connections.
    UniSock closedPort;
    // Port 0 lets the system choose a free port.
    QVERIFY(closedPort.Bind(0, QStringLiteral("127.0.0.1")));

    UniSock client;
    EventRecorder events;
    client.setListener(&events);
    QVERIFY(client.Connect(QStringLiteral("127.0.0.1"), closedPort.LocalPort()));
    QVERIFY(QTest::qWaitFor([&] { return events.events.size() >= 3; }, kWatchdogMs));
    QCOMPARE(events.events, QStringList({"StatusChange 6", "StatusChange 9",
                                         "Error 10061 UniSock.WndProc Connection refused."}));
    // The failure is reported, the stored state is the last one entered.
    QCOMPARE(client.State(), UniSock::Connecting);

    events.events.clear();
    // Closing after the failure still reports its own status changes.
    QVERIFY(client.CloseSocket());
    QCOMPARE(events.events, QStringList({"StatusChange 8", "StatusChange 0"}));
}

void TestDispatch::sendWaitsForWriteNotification()
{
    Connection c;
    QVERIFY(connectPeer(c));

    // More than the socket buffers of both ends hold, so that a send would block.
    QByteArray payload(32 * 1024 * 1024, Qt::Uninitialized);
    // The byte depends on its position, so a lost, repeated or reordered chunk fails the final
    // comparison.
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i % 251);
    QVERIFY(c.sock.SendData(payload));
    // SendData returns after one partial write, reported as a single SendProgress whose last field
    // is not 0.
    QCOMPARE(c.events.events.size(), 1);
    QVERIFY(c.events.events.first().startsWith(QStringLiteral("SendProgress ")));
    QVERIFY(!c.events.events.first().endsWith(QStringLiteral(" 0")));

    // The rest goes out as the peer reads.
    QVERIFY(QTest::qWaitFor(
        [&] {
            c.peer->drain();
            return c.events.events.contains(QStringLiteral("SendComplete"));
        },
        scaledMs(20000)));
    QVERIFY(QTest::qWaitFor(
        [&] {
            c.peer->drain();
            return c.peer->received.size() >= payload.size();
        },
        kWatchdogMs));
    QVERIFY(c.peer->received == payload);

    QCOMPARE(c.events.events.last(), QStringLiteral("SendComplete"));
    // The second field of each SendProgress is summed; the total must equal the payload, so every
    // byte is reported once.
    qint64 sent = 0;
    for (const QString &event : std::as_const(c.events.events)) {
        if (event.startsWith(QStringLiteral("SendProgress ")))
            sent += event.section(QLatin1Char(' '), 1, 1).toLongLong();
    }
    QCOMPARE(sent, qint64(payload.size()));
    // The progress event just before SendComplete, and only it is checked, ends in 0.
    QVERIFY(c.events.events.at(c.events.events.size() - 2).endsWith(QStringLiteral(" 0")));
}

void TestDispatch::handlersReenterTheObject_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<bool>("deleteIt");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("close in Connect")
        << "Connect" << false
        << QStringList({"StatusChange 7", "Connect", "StatusChange 8", "StatusChange 0"});
    QTest::newRow("delete in Connect")
        << "Connect" << true << QStringList({"StatusChange 7", "Connect"});
    QTest::newRow("close in DataArrival")
        << "DataArrival" << false
        << QStringList(
               {"StatusChange 7", "Connect", "DataArrival 4", "StatusChange 8", "StatusChange 0"});
    QTest::newRow("delete in DataArrival")
        << "DataArrival" << true << QStringList({"StatusChange 7", "Connect", "DataArrival 4"});
    // The close that the peer's close starts, closed again from within.
    QTest::newRow("close in Closing")
        << "Closing" << false
        << QStringList({"StatusChange 7", "Connect", "DataArrival 4", "Closing", "StatusChange 8",
                        "StatusChange 0"});
    // Events stop at the one whose handler deleted the object; a close goes on to its remaining
    // status changes.
    QTest::newRow("delete in StatusChange 8")
        << "StatusChange 8" << true
        << QStringList({"StatusChange 7", "Connect", "DataArrival 4", "Closing", "StatusChange 8"});
    QTest::newRow("delete in Closing")
        << "Closing" << true
        << QStringList({"StatusChange 7", "Connect", "DataArrival 4", "Closing"});
}

void TestDispatch::handlersReenterTheObject()
{
    QFETCH(QString, event);
    QFETCH(bool, deleteIt);
    QFETCH(QStringList, events);

    AcceptingListener listening;
    QVERIFY(listening.isListening());

    // Held by unique_ptr so a handler can destroy the object while it is dispatching its own
    // event.
    auto taker = std::make_unique<UniSock>();
    EventRecorder takerEvents;
    taker->setListener(&takerEvents);
    const auto act = [&] {
        if (deleteIt)
            taker.reset();
        else
            taker->CloseSocket();
    };
    if (event == QLatin1String("Connect"))
        takerEvents.onConnect = act;
    else if (event == QLatin1String("DataArrival"))
        takerEvents.onDataArrival = [&](int) { act(); };
    else if (event == QLatin1String("Closing"))
        takerEvents.onClosing = act;
    else
        takerEvents.onStatusChange = [&](int status) {
            if (status == UniSock::ClosingSocket)
                act();
        };
    listening.events.onConnectionRequest = [&](int id) { QVERIFY(taker->Accept(id)); };

    // Counted before the peer exists, so afterwards the count must be back to this value.
    const int before = openDescriptors();
    {
        RawPeer peer(listening.port());
        QVERIFY(peer.send("data"));
        // The close events need the peer to close; the others see it closed by the object.
        if (event == QLatin1String("Closing") || event == QLatin1String("StatusChange 8"))
            peer.close();
        else
            QVERIFY(QTest::qWaitFor([&] { return peer.drain(); }, kWatchdogMs));
        QVERIFY(QTest::qWaitFor([&] { return takerEvents.events.size() >= events.size(); },
                                kWatchdogMs));
    }
    QCOMPARE(takerEvents.events, events);
    // The object is gone exactly in the delete rows.
    QCOMPARE(!taker, deleteIt);
    if (taker)
        QCOMPARE(taker->State(), UniSock::Closed);
    // The peer's descriptor and the accepted one are both gone.
    QCOMPARE(openDescriptors(), before);
}

void TestDispatch::notifierQuietWhileItsHandlerRuns()
{
    // A DataArrival handler runs an event loop of its own while more bytes come: they raise no
    // DataArrival inside it, and are announced once it has returned.
    Connection c;
    QVERIFY(connectPeer(c));
    // The raw descriptor lets the handler see bytes waiting in the kernel before the object reads
    // them.
    const int fd = c.sock.SocketHandle();
    int depth = 0;
    int deepest = 0;
    QByteArray taken;
    c.events.onDataArrival = [&](int) {
        ++depth;
        deepest = std::max(deepest, depth);
        taken += takeBytes(c.sock);
        // Only the first arrival sends "second", waits until its 6 bytes are queued and then runs
        // the event loop ten times, during which no DataArrival may start.
        if (taken == "first") {
            QVERIFY(c.peer->send("second"));
            QVERIFY(QTest::qWaitFor([&] { return bytesWaiting(fd) == 6; }, kWatchdogMs));
            for (int turn = 0; turn < 10; ++turn)
                QCoreApplication::processEvents();
        }
        --depth;
    };

    QVERIFY(c.peer->send("first"));
    QVERIFY(QTest::qWaitFor([&] { return taken == "firstsecond"; }, kWatchdogMs));
    // A depth of 1 shows no DataArrival ran inside another.
    QCOMPARE(deepest, 1);
    QCOMPARE(c.events.events, QStringList({"DataArrival 5", "DataArrival 6"}));
}

void TestDispatch::datagrams()
{
    BoundUdpReceiver bound;
    QVERIFY(bound.isBound());
    UniSock &receiver = bound.sock;
    EventRecorder &receiverEvents = bound.events;
    QByteArray taken;
    receiverEvents.onDataArrival = [&](int) { taken += takeBytes(receiver); };

    UniSock sender;
    sender.setProtocol(1);
    sender.setRemoteHost(QStringLiteral("127.0.0.1"));
    sender.setRemotePort(receiver.LocalPort());
    // Binding to port 0 takes a free local port before sending.
    QVERIFY(sender.Bind(0, QStringLiteral("127.0.0.1")));
    QVERIFY(sender.SendData(QByteArray("hello")));

    QVERIFY(QTest::qWaitFor([&] { return !taken.isEmpty(); }, kWatchdogMs));
    QCOMPARE(taken, QByteArray("hello"));
    // The receiver reports its bind status and one arrival of 5 bytes.
    QCOMPARE(receiverEvents.events, QStringList({"StatusChange 1", "DataArrival 5"}));
}

void TestDispatch::manyConnectionsLeaveNoDescriptor()
{
    const int before = openDescriptors();
    {
        AcceptingListener listening;
        QVERIFY(listening.isListening());
        std::unique_ptr<UniSock> &taker = listening.accepted;

        // 200 connections in turn, each closed by its peer and its accepted object destroyed
        // before the next peer starts.
        for (int i = 0; i < 200; ++i) {
            RawPeer peer(listening.port());
            QVERIFY(peer.isConnected());
            QVERIFY(QTest::qWaitFor(
                [&] {
                    // The remote port check makes sure the accepted object belongs to this round's
                    // peer.
                    return taker && taker->State() == UniSock::Connected &&
                           taker->RemotePort() == peer.localPort();
                },
                kWatchdogMs));
            peer.close();
            QVERIFY(
                QTest::qWaitFor([&] { return taker->State() == UniSock::Closed; }, kWatchdogMs));
            taker.reset();
        }
        QCOMPARE(listening.listener.State(), UniSock::Open);
    }
    // Counted after the listener is also destroyed: nothing opened here may stay open.
    QCOMPARE(openDescriptors(), before);
}

void TestDispatch::connectionsWaitToBeAccepted()
{
    // Many clients connect at once while the listener's thread is busy elsewhere: the system
    // completes their connections and keeps them until the listener accepts them. A short queue
    // would let a handful in and make the others try again seconds later.
    UniSock listener;
    EventRecorder events;
    listener.setListener(&events);
    QVERIFY(listenOnLoopback(listener));
    int requests = 0;
    events.onConnectionRequest = [&](int) { ++requests; };

    // 64 clients connect before the event loop runs, so none has been accepted yet.
    constexpr int kClients = 64;
    std::vector<int> clients;
    for (int i = 0; i < kClients; ++i)
        clients.push_back(startConnect(listener.LocalPort()));
    // Closes the clients on every exit, including a failed QVERIFY, which returns early.
    const auto closeClients = qScopeGuard([&] {
        for (const int fd : clients)
            ::close(fd);
    });
    QVERIFY(std::find(clients.begin(), clients.end(), -1) == clients.end());
    // All must complete within 5 seconds without the event loop, so each waits in the listen
    // backlog.
    QCOMPARE(connectedWithin(clients, 5000), kClients);

    // Then the event loop runs, and the listener announces each of them.
    QVERIFY(QTest::qWaitFor([&] { return requests == kClients; }, kWatchdogMs));
    QCOMPARE(listener.State(), UniSock::Open);
}

void TestDispatch::outOfDescriptorsPausesAccepting()
{
    // A client waits while this process has no descriptor left for its connection. The listener
    // reports that once, waits and tries again quietly, and keeps listening; once descriptors
    // are free again the client is served, and so is the next one. A second shortage is news
    // again: reported once more.
    AcceptingListener listening;
    QVERIFY(listening.isListening());
    UniSock &listener = listening.listener;
    EventRecorder &events = listening.events;
    std::unique_ptr<UniSock> &taker = listening.accepted;
    events.events.clear();
    // The pair expected once per shortage.
    const QStringList reported{
        QStringLiteral("StatusChange 9"),
        QStringLiteral("Error 10024 UniSock.Private_Message Too many open files.")};

    // Two rounds, so the second shortage can be checked as reported again.
    for (int shortage = 1; shortage <= 2; ++shortage) {
        // Its connection completes in the backlog before the event loop runs.
        RawPeer waiting(listener.LocalPort());
        QVERIFY(waiting.isConnected());
        {
            // Lives until the end of this block; leaving the block frees the descriptors again.
            const NoFreeDescriptors none;
            QVERIFY(none.isExhausted());
            QVERIFY(QTest::qWaitFor([&] { return !events.events.isEmpty(); }, kWatchdogMs));
            // A while of the event loop, long enough for several tries: retried at once, the
            // accept would fail (and be reported) each time round.
            QTest::qWait(500);
            // Still exactly two events after the half-second wait: the failure was reported once,
            // not on each retry.
            QCOMPARE(events.events.size(), 2);
            QCOMPARE(events.events, reported);
            QCOMPARE(listener.State(), UniSock::Open);
        }
        // After the descriptors come back the retried accept succeeds and serves the client that
        // waited.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return taker && taker->State() == UniSock::Connected &&
                       taker->RemotePort() == waiting.localPort();
            },
            kWatchdogMs));
        QCOMPARE(events.events, reported + QStringList{QStringLiteral("ConnectionRequest")});

        // A later client is served normally after the shortage.
        RawPeer next(listener.LocalPort());
        QVERIFY(QTest::qWaitFor(
            [&] {
                return taker && taker->State() == UniSock::Connected &&
                       taker->RemotePort() == next.localPort();
            },
            kWatchdogMs));
        // Clears the events and drops the accepted object so that the next round starts as the
        // first one did.
        events.events.clear();
        taker.reset();
    }
}

QTEST_GUILESS_MAIN(TestDispatch)
#include "tst_dispatch.moc"
