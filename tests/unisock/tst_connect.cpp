#include "eventrecorder.h"
#include "socketsetups.h"

#include "testtime.h"
#include "unisock/unisock.h"
#include "unisock/unisockerror.h"

#include <QDir>
#include <QHostInfo>
#include <QScopeGuard>
#include <QTest>

#include <arpa/inet.h>
#include <functional>
#include <ifaddrs.h>
#include <memory>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using Step = std::function<void(UniSock &, int port)>;
Q_DECLARE_METATYPE(Step)

namespace {

const int kWatchdogMs = scaledMs(10000);

// A name no resolver answers: the top-level domain "invalid" is reserved for that.
const QString kMissingHost = QStringLiteral("no-such-host.invalid");

// The first IPv4 address of `name` as the system's resolver gives it, dotted; empty if none.
QString firstAddressOf(const QString &name)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo *result = nullptr;
    if (::getaddrinfo(name.toLocal8Bit().constData(), nullptr, &hints, &result) != 0)
        return QString();
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(result->ai_addr)->sin_addr, text,
                sizeof text);
    ::freeaddrinfo(result);
    return QString::fromLatin1(text);
}

// Looks `name` up and waits for the answer. Qt never runs two lookups of one name at the same
// time, so once this one has answered, every earlier lookup of that name has ended and its reply,
// had it been wanted, would have been delivered.
bool lookupsOfNameEnded(const QString &name)
{
    bool answered = false;
    QObject context;
    QHostInfo::lookupHost(name, &context, [&answered](const QHostInfo &) { answered = true; });
    return QTest::qWaitFor([&] { return answered; }, kWatchdogMs);
}

} // namespace

class TestConnect : public QObject
{
    Q_OBJECT
private slots:
    void connectByName_data();
    void connectByName();
    void lookupIsDropped_data();
    void lookupIsDropped();
    void handlerEndsTheConnect_data();
    void handlerEndsTheConnect();
    void refusedAddressIsRaised();
    void notADestination();
    void secondConnectOnAConnection();
    void connectWithoutPortLeavesNoSocket();
    void ownNameAndAddress();
};

void TestConnect::connectByName_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<UniSock::SocketState>("finalState");

    QTest::newRow("listening port") << "localhost" << true
                                    << QStringList({"StatusChange 4", "StatusChange 5",
                                                    "StatusChange 6", "StatusChange 7", "Connect"})
                                    << UniSock::Connected;
    QTest::newRow("refused port") << "localhost" << false
                                  << QStringList(
                                         {"StatusChange 4", "StatusChange 5", "StatusChange 6",
                                          "StatusChange 9",
                                          "Error 10061 UniSock.WndProc Connection refused."})
                                  << UniSock::Connecting;
    // The failure is reported; the stored state stays that of the lookup.
    QTest::newRow("name that does not exist")
        << kMissingHost << true
        << QStringList(
               {"StatusChange 4", "StatusChange 9", "Error 11001 UniSock.Connect Host not found."})
        << UniSock::ResolvingHost;
}

void TestConnect::connectByName()
{
    QFETCH(QString, host);
    QFETCH(bool, listening);
    QFETCH(QStringList, events);
    QFETCH(UniSock::SocketState, finalState);

    AcceptingListener server;
    QVERIFY(server.isListening());
    // Bound without listening, a port refuses connections.
    UniSock closedPort;
    QVERIFY(closedPort.Bind(0, QStringLiteral("127.0.0.1")));
    const int port = listening ? server.port() : closedPort.LocalPort();

    UniSock client;
    EventRecorder recorder;
    client.setListener(&recorder);
    // The lookup runs in the background: the call returns at once.
    QVERIFY(client.Connect(host, port));
    QCOMPARE(recorder.events, QStringList({"StatusChange 4"}));
    QCOMPARE(client.State(), UniSock::ResolvingHost);

    QVERIFY(QTest::qWaitFor([&] { return recorder.events.size() >= events.size(); }, kWatchdogMs));
    QCOMPARE(recorder.events, events);
    QCOMPARE(client.State(), finalState);
    QCOMPARE(client.RemoteHost(), host);
    QCOMPARE(client.RemotePort(), port);
    if (finalState != UniSock::ResolvingHost)
        QCOMPARE(client.RemoteHostIP(), QStringLiteral("127.0.0.1"));

    // From any of these states the object closes as usual.
    recorder.events.clear();
    QVERIFY(client.CloseSocket());
    QCOMPARE(recorder.events, QStringList({"StatusChange 8", "StatusChange 0"}));
}

void TestConnect::lookupIsDropped_data()
{
    QTest::addColumn<Step>("next");
    QTest::addColumn<QStringList>("events");

    // Only the second lookup's reply is handled: the first, which would fail, is never heard of.
    QTest::newRow("by a second Connect")
        << Step([](UniSock &s, int port) { s.Connect(QStringLiteral("localhost"), port); })
        << QStringList({"StatusChange 4", "StatusChange 4", "StatusChange 5", "StatusChange 6",
                        "StatusChange 7", "Connect"});
    QTest::newRow("by CloseSocket")
        << Step([](UniSock &s, int) { s.CloseSocket(); })
        << QStringList({"StatusChange 4", "StatusChange 8", "StatusChange 0"});
}

void TestConnect::lookupIsDropped()
{
    QFETCH(Step, next);
    QFETCH(QStringList, events);

    AcceptingListener server;
    QVERIFY(server.isListening());
    UniSock client;
    EventRecorder recorder;
    client.setListener(&recorder);

    QVERIFY(client.Connect(kMissingHost, server.port()));
    next(client, server.port());
    QVERIFY(QTest::qWaitFor([&] { return recorder.events.size() >= events.size(); }, kWatchdogMs));
    QVERIFY(lookupsOfNameEnded(kMissingHost));
    QCOMPARE(recorder.events, events);
}

void TestConnect::handlerEndsTheConnect_data()
{
    QTest::addColumn<bool>("deleteIt");
    QTest::addColumn<QStringList>("events");

    // Told that the host's address is known, the handler ends it all: nothing is connected.
    QTest::newRow("close in StatusChange 5")
        << false
        << QStringList({"StatusChange 4", "StatusChange 5", "StatusChange 8", "StatusChange 0"});
    QTest::newRow("delete in StatusChange 5")
        << true << QStringList({"StatusChange 4", "StatusChange 5"});
}

void TestConnect::handlerEndsTheConnect()
{
    QFETCH(bool, deleteIt);
    QFETCH(QStringList, events);

    AcceptingListener server;
    QVERIFY(server.isListening());
    auto client = std::make_unique<UniSock>();
    EventRecorder recorder;
    recorder.onStatusChange = [&](int status) {
        if (status != UniSock::HostResolved)
            return;
        if (deleteIt)
            client.reset();
        else
            client->CloseSocket();
    };
    client->setListener(&recorder);
    QVERIFY(client->Connect(QStringLiteral("localhost"), server.port()));
    QVERIFY(QTest::qWaitFor([&] { return recorder.events.size() >= events.size(); }, kWatchdogMs));
    QVERIFY(lookupsOfNameEnded(QStringLiteral("localhost")));
    QCOMPARE(recorder.events, events);
    QCOMPARE(!client, deleteIt);
    if (client)
        QCOMPARE(client->State(), UniSock::Closed);
    QVERIFY(!server.accepted);
}

void TestConnect::refusedAddressIsRaised()
{
    AcceptingListener server;
    QVERIFY(server.isListening());
    UniSock first;
    QVERIFY(first.Bind(0, QStringLiteral("127.0.0.1")));
    QVERIFY(first.Connect(QStringLiteral("127.0.0.1"), server.port()));
    QVERIFY(QTest::qWaitFor([&] { return first.State() == UniSock::Connected; }, kWatchdogMs));

    // A second socket on the same local port (both reuse addresses) cannot open a connection
    // that already exists: the system refuses the address at once.
    UniSock second;
    EventRecorder recorder;
    second.setListener(&recorder);
    QVERIFY(second.Bind(first.LocalPort(), QStringLiteral("127.0.0.1")));
    try {
        second.Connect(QStringLiteral("127.0.0.1"), server.port());
        QFAIL("no error was raised");
    } catch (const UniSockError &e) {
        QCOMPARE(e.number(), 10049);
        QCOMPARE(e.source(), QStringLiteral("UniSock.ConnectIP"));
        QCOMPARE(e.description(), QStringLiteral("Cannot assign requested address."));
    }
    QCOMPARE(recorder.events, QStringList({"StatusChange 1", "StatusChange 6"}));
    QCOMPARE(second.State(), UniSock::Connecting);
}

void TestConnect::notADestination()
{
    // Address 0 names no peer: Linux would connect to this machine.
    UniSock tcp;
    EventRecorder tcpEvents;
    tcp.setListener(&tcpEvents);
    try {
        tcp.Connect(QStringLiteral("0.0.0.0"), 7);
        QFAIL("no error was raised");
    } catch (const UniSockError &e) {
        QCOMPARE(e.number(), 10049);
        QCOMPARE(e.source(), QStringLiteral("UniSock.ConnectIP"));
    }
    QCOMPARE(tcpEvents.events, QStringList({"StatusChange 6"}));

    // A datagram to port 0 or to address 0 is refused the same way, and dropped.
    UniSock udp;
    EventRecorder udpEvents;
    udp.setListener(&udpEvents);
    udp.setProtocol(1);
    QVERIFY(udp.Bind(0, QStringLiteral("127.0.0.1")));
    udp.setRemoteHost(QStringLiteral("127.0.0.1"));
    udp.setRemotePort(0);
    QVERIFY(udp.SendText(QStringLiteral("a")));
    udp.setRemoteHost(QStringLiteral("0.0.0.0"));
    udp.setRemotePort(9);
    QVERIFY(udp.SendText(QStringLiteral("b")));
    const QString refused =
        QStringLiteral("Error 10049 UniSock.Private_Message Cannot assign requested address.");
    QCOMPARE(udpEvents.events,
             QStringList({"StatusChange 1", "StatusChange 9", refused, "StatusChange 9", refused}));
}

void TestConnect::secondConnectOnAConnection()
{
    AcceptingListener first;
    AcceptingListener second;
    QVERIFY(first.isListening() && second.isListening());
    UniSock sock;
    EventRecorder recorder;
    sock.setListener(&recorder);
    QVERIFY(sock.Connect(QStringLiteral("127.0.0.1"), first.port()));
    QVERIFY(QTest::qWaitFor([&] { return sock.State() == UniSock::Connected && first.accepted; },
                            kWatchdogMs));
    recorder.events.clear();

    // Linux answers a connect on a connected socket with success once: taken for a new
    // connection, it would report one that does not exist.
    QVERIFY(!sock.Connect(QStringLiteral("127.0.0.1"), second.port()));
    QVERIFY(!sock.Connect(QStringLiteral("localhost"), second.port()));
    const QStringList refused = {"StatusChange 9",
                                 "Error 10056 UniSock.Connect Socket is already connected."};
    QCOMPARE(recorder.events, refused + refused);
    QCOMPARE(sock.State(), UniSock::Connected);
    QCOMPARE(sock.RemotePort(), first.port());
    QVERIFY(!second.accepted);

    // The connection still goes where it went.
    EventRecorder serverEvents;
    first.accepted->setListener(&serverEvents);
    QVERIFY(sock.SendData(QByteArray("x")));
    QVERIFY(QTest::qWaitFor([&] { return serverEvents.events.contains("DataArrival 1"); },
                            kWatchdogMs));
}

void TestConnect::connectWithoutPortLeavesNoSocket()
{
    const auto openDescriptors = [] { return QDir(QStringLiteral("/proc/self/fd")).count(); };
    const auto before = openDescriptors();
    UniSock sock;
    EventRecorder recorder;
    sock.setListener(&recorder);
    sock.setRemotePort(0);
    QVERIFY(!sock.Connect(QStringLiteral("127.0.0.1")));
    QCOMPARE(recorder.events, QStringList({"StatusChange 9"}));
    QCOMPARE(sock.State(), UniSock::Closed);
    QCOMPARE(sock.SocketHandle(), -1);
    QCOMPARE(openDescriptors(), before);
}

void TestConnect::ownNameAndAddress()
{
    char name[256] = {};
    QCOMPARE(::gethostname(name, sizeof name - 1), 0);
    const QString ownAddress = firstAddressOf(QString::fromLocal8Bit(name));
    QVERIFY(!ownAddress.isEmpty());

    UniSock sock;
    EventRecorder recorder;
    sock.setListener(&recorder);
    QCOMPARE(sock.LocalHostname(), QString::fromLocal8Bit(name));
    QCOMPARE(sock.LocalIP(), ownAddress);

    // Without an address, a listener binds to every interface: reached on 127.0.0.1 even where
    // this computer's name stands for another address (Debian gives it 127.0.1.1).
    bool requested = false;
    recorder.onConnectionRequest = [&requested](int) { requested = true; };
    QVERIFY(sock.Listen());
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    QCOMPARE(::getsockname(sock.SocketHandle(), reinterpret_cast<sockaddr *>(&bound), &length), 0);
    QCOMPARE(bound.sin_addr.s_addr, htonl(INADDR_ANY));
    const int peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto closePeer = qScopeGuard([peer] { ::close(peer); });
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_port = bound.sin_port;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(peer, reinterpret_cast<sockaddr *>(&loopback), sizeof loopback), 0);
    QVERIFY(QTest::qWaitFor([&] { return requested; }, kWatchdogMs));

    // LocalIP then names the address others reach this computer at: its first network
    // interface, or the address of its name when it has none.
    QString expected = ownAddress;
    ifaddrs *interfaces = nullptr;
    QCOMPARE(::getifaddrs(&interfaces), 0);
    for (const ifaddrs *i = interfaces; i; i = i->ifa_next) {
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && (i->ifa_flags & IFF_UP) &&
            !(i->ifa_flags & IFF_LOOPBACK)) {
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr,
                        text, sizeof text);
            expected = QString::fromLatin1(text);
            break;
        }
    }
    ::freeifaddrs(interfaces);
    QCOMPARE(sock.LocalIP(), expected);
    QCOMPARE(recorder.events, QStringList({"StatusChange 1", "ConnectionRequest"}));
}

QTEST_GUILESS_MAIN(TestConnect)
#include "tst_connect.moc"
