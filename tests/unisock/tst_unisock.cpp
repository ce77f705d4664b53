#include "eventrecorder.h"

#include "unisock/unisock.h"
#include "unisock/unisockerror.h"

#include <QScopeGuard>
#include <QTest>
#include <QVariant>

#include <arpa/inet.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

using Step = std::function<void(UniSock &)>;
using Getter = std::function<int(const UniSock &)>;
// QTest::addColumn and QFETCH keep row data in QVariant, so both std::function types must be
// registered as metatypes before the table tests can use them.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Getter)

namespace {

// Used directly, and also wrapped as a Step to prepare table rows. A QVERIFY failure here returns
// only from this helper.
void bindLoopback(UniSock &sock)
{
    QVERIFY(sock.Bind(0, QStringLiteral("127.0.0.1")));
}

} // namespace

class TestUniSock : public QObject
{
    Q_OBJECT
private slots:
    void freshObject();
    void identities();
    void acceptedValues_data();
    void acceptedValues();
    void raisedErrors_data();
    void raisedErrors();
    void udpRemoteChangesInAnyState();
    void closeSocketOnClosedObject();
    void bindAndClose_data();
    void bindAndClose();
    void bindFailureIsReported();
    void bindToAnAddressNotFound_data();
    void bindToAnAddressNotFound();
    void sendWithoutSocket();
    void errorDisplay_data();
    void errorDisplay();
    void connectWithoutHost();
    void threadWithoutEventLoop();
};

void TestUniSock::freshObject()
{
    UniSock sock;
    QCOMPARE(sock.State(), UniSock::Closed);
    QCOMPARE(sock.SocketHandle(), -1);
    QCOMPARE(sock.RemotePort(), 80);
    QCOMPARE(sock.LineChange(), 1);
    QCOMPARE(sock.Protocol(), 0);
    QCOMPARE(sock.Mode(), 0);
    QCOMPARE(sock.SendQueueLimit(), 0);
    QCOMPARE(sock.LocalPort(), 0);
    QCOMPARE(sock.RemoteHost(), QString());
    QCOMPARE(sock.RemoteIP(), 0);
    QCOMPARE(sock.RemoteHostIP(), QStringLiteral("0.0.0.0"));
    QCOMPARE(sock.BytesReceived(), 0);
    QCOMPARE(sock.RequestHost(), QString());
    QCOMPARE(sock.RequestIP(), QString());
    QCOMPARE(sock.RequestPort(), 0);
}

void TestUniSock::identities()
{
    UniSock first;
    // The value is copied out of the inner scope so it outlives the object that owned it.
    int goneIdentity = 0;
    {
        UniSock second;
        goneIdentity = second.identity();
        QVERIFY(first.identity() != 0);
        QVERIFY(second.identity() != 0);
        QVERIFY(first.identity() != second.identity());
    }
    try {
        // Once that object is destroyed its identity names nothing. Accept then throws 40014, the
        // number also used for out-of-range values, and not the 40020 of Accept(0).
        first.Accept(goneIdentity);
        QFAIL("Accept of a gone object did not throw");
    } catch (const UniSockError &e) {
        QCOMPARE(e.number(), 40014);
        QCOMPARE(e.source(), QStringLiteral("UniSock.Accept"));
    }
}

// These are the boundary values the setters keep. They are the last values inside the ranges whose
// neighbours raisedErrors_data expects to throw: LineChange 3 against 4, RemotePort 65535 against
// 65536. SendQueueLimit is not held to the port range.
void TestUniSock::acceptedValues_data()
{
    QTest::addColumn<Step>("set");
    QTest::addColumn<Getter>("get");
    QTest::addColumn<int>("expected");

    // Member function pointers convert to Getter because std::function calls them on a const
    // UniSock reference.
    const Getter lineChange = &UniSock::LineChange;
    const Getter remotePort = &UniSock::RemotePort;
    const Getter localPort = &UniSock::LocalPort;
    for (int code = 0; code <= 3; ++code)
        QTest::addRow("LineChange %d", code)
            << Step([code](UniSock &s) { s.setLineChange(code); }) << lineChange << code;
    QTest::newRow("RemotePort 0") << Step([](UniSock &s) { s.setRemotePort(0); }) << remotePort
                                  << 0;
    QTest::newRow("RemotePort 65535")
        << Step([](UniSock &s) { s.setRemotePort(65535); }) << remotePort << 65535;
    QTest::newRow("LocalPort 65535")
        << Step([](UniSock &s) { s.setLocalPort(65535); }) << localPort << 65535;
    QTest::newRow("SendQueueLimit 65536") << Step([](UniSock &s) { s.setSendQueueLimit(65536); })
                                          << Getter(&UniSock::SendQueueLimit) << 65536;
}

void TestUniSock::acceptedValues()
{
    QFETCH(Step, set);
    QFETCH(Getter, get);
    QFETCH(int, expected);

    // Each row starts from a new, closed object, so rows can't affect each other.
    UniSock sock;
    set(sock);
    QCOMPARE(get(sock), expected);
}

void TestUniSock::raisedErrors_data()
{
    QTest::addColumn<Step>("prepare");
    QTest::addColumn<Step>("misuse");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("source");

    // A no-op prepare step, for misuses that must throw on a closed object.
    const Step closed = [](UniSock &) {};
    const Step boundUdp = [](UniSock &s) {
        s.setProtocol(1);
        bindLoopback(s);
    };

    QTest::newRow("LineChange 4") << closed << Step([](UniSock &s) { s.setLineChange(4); }) << 40014
                                  << "UniSock.LineChange";
    QTest::newRow("LineChange -1")
        << closed << Step([](UniSock &s) { s.setLineChange(-1); }) << 40014 << "UniSock.LineChange";
    QTest::newRow("RemotePort 65536") << closed << Step([](UniSock &s) { s.setRemotePort(65536); })
                                      << 40014 << "UniSock.RemotePort";
    QTest::newRow("RemotePort -1")
        << closed << Step([](UniSock &s) { s.setRemotePort(-1); }) << 40014 << "UniSock.RemotePort";
    QTest::newRow("LocalPort 65536") << closed << Step([](UniSock &s) { s.setLocalPort(65536); })
                                     << 40014 << "UniSock.LocalPort";
    QTest::newRow("SendQueueLimit -1")
        << closed << Step([](UniSock &s) { s.setSendQueueLimit(-1); }) << 40014
        << "UniSock.SendQueueLimit";
    QTest::newRow("Accept 0") << closed << Step([](UniSock &s) { s.Accept(0); }) << 40020
                              << "UniSock.Accept";
    QTest::newRow("Accept with no request held")
        << closed << Step([](UniSock &s) { s.Accept(s.identity()); }) << 40020 << "UniSock.Accept";
    QTest::newRow("GetData closed") << closed << Step([](UniSock &s) {
        QVariant data;
        s.GetData(data);
    }) << 40006 << "UniSock.GetData";
    // PeekData is expected to name GetData as its source.
    QTest::newRow("PeekData closed") << closed << Step([](UniSock &s) {
        QVariant data;
        s.PeekData(data);
    }) << 40006 << "UniSock.GetData";
    QTest::newRow("SendData closed TCP")
        << closed << Step([](UniSock &s) { s.SendData(QByteArray("x")); }) << 40006
        << "UniSock.SendData";

    // After bindLoopback the object is Open, and a TCP object then refuses changes to its remote
    // and local settings with 40020. udpRemoteChangesInAnyState shows that a UDP object accepts
    // remote changes in the same state.
    QTest::newRow("RemotePort bound TCP")
        << Step(bindLoopback) << Step([](UniSock &s) { s.setRemotePort(81); }) << 40020
        << "UniSock.RemotePort";
    QTest::newRow("RemoteHost bound TCP")
        << Step(bindLoopback) << Step([](UniSock &s) { s.setRemoteHost("127.0.0.1"); }) << 40020
        << "UniSock.RemoteHost";
    QTest::newRow("LocalPort bound")
        << Step(bindLoopback) << Step([](UniSock &s) { s.setLocalPort(1); }) << 40020
        << "UniSock.LocalPort";
    QTest::newRow("Protocol bound")
        << Step(bindLoopback) << Step([](UniSock &s) { s.setProtocol(1); }) << 40020
        << "UniSock.Protocol";
    QTest::newRow("Accept bound") << Step(bindLoopback)
                                  << Step([](UniSock &s) { s.Accept(s.identity()); }) << 40020
                                  << "UniSock.Accept";
    QTest::newRow("GetData bound TCP") << Step(bindLoopback) << Step([](UniSock &s) {
        QVariant data;
        s.GetData(data);
    }) << 40006 << "UniSock.GetData";

    // The system's own refusal, with its number.
    QTest::newRow("Listen on UDP")
        << boundUdp << Step([](UniSock &s) { s.Listen(); }) << 10045 << "UniSock.Listen";
    // The one error whose source carries no class name.
    QTest::newRow("SendData unsupported type") << Step([](UniSock &s) {
        // The setup gives a UDP object a remote host and a bound socket before it sends a qint64
        // value.
        s.setProtocol(1);
        s.setRemoteHost(QStringLiteral("127.0.0.1"));
        bindLoopback(s);
    }) << Step([](UniSock &s) { s.SendData(QVariant::fromValue(qint64(42))); })
                                               << 40018 << "SendData";
}

void TestUniSock::raisedErrors()
{
    QFETCH(Step, prepare);
    QFETCH(Step, misuse);
    QFETCH(int, number);
    QFETCH(QString, source);

    UniSock sock;
    EventRecorder recorder;
    prepare(sock);
    // The state is read after prepare, so the check at the end proves the misuse left it
    // unchanged.
    const int state = sock.State();
    // The listener is attached only after prepare, so events from the preparing Bind are not
    // recorded and any later event fails the test.
    sock.setListener(&recorder);
    try {
        misuse(sock);
        QFAIL("no error was raised");
    } catch (const UniSockError &e) {
        QCOMPARE(e.number(), number);
        QCOMPARE(e.source(), source);
        // The thrown description must be the one the class maps to the number, and it must not be
        // empty.
        QCOMPARE(e.description(), UniSock::Private_GetErrorDescription(number));
        QVERIFY(!e.description().isEmpty());
    }
    // A raised error is not reported again through the events, and changes nothing.
    QCOMPARE(recorder.events, QStringList());
    QCOMPARE(sock.State(), state);
}

void TestUniSock::udpRemoteChangesInAnyState()
{
    UniSock sock;
    sock.setProtocol(1);
    bindLoopback(sock);
    QCOMPARE(sock.State(), UniSock::Open);
    // These setters would throw 40020 on a bound TCP object; with protocol 1 they succeed while
    // Open.
    sock.setRemoteHost(QStringLiteral("127.0.0.2"));
    sock.setRemotePort(9);
    QCOMPARE(sock.RemoteHost(), QStringLiteral("127.0.0.2"));
    QCOMPARE(sock.RemotePort(), 9);
}

void TestUniSock::closeSocketOnClosedObject()
{
    UniSock sock;
    EventRecorder recorder;
    sock.setListener(&recorder);
    // Closing an object that holds no socket returns false, with no exception and no event.
    QVERIFY(!sock.CloseSocket());
    QCOMPARE(recorder.events, QStringList());
    QCOMPARE(sock.State(), UniSock::Closed);
}

void TestUniSock::bindAndClose_data()
{
    QTest::addColumn<int>("protocol");
    QTest::newRow("TCP") << 0;
    QTest::newRow("UDP") << 1;
}

// Runs for protocol 0 (TCP) and 1 (UDP), and expects the same bind and close behaviour from both.
void TestUniSock::bindAndClose()
{
    QFETCH(int, protocol);

    UniSock sock;
    EventRecorder recorder;
    sock.setListener(&recorder);
    sock.setProtocol(protocol);
    QVERIFY(sock.Bind(0, QStringLiteral("127.0.0.1")));
    QCOMPARE(sock.State(), UniSock::Open);
    QVERIFY(sock.SocketHandle() >= 0);
    // Port 0: the system chose one, and LocalPort reads it back.
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    // getsockname reads the port the kernel assigned, so LocalPort is checked against the system
    // rather than against the class.
    QCOMPARE(::getsockname(sock.SocketHandle(), reinterpret_cast<sockaddr *>(&bound), &length), 0);
    QVERIFY(ntohs(bound.sin_port) > 0);
    QCOMPARE(sock.LocalPort(), int(ntohs(bound.sin_port)));
    QCOMPARE(sock.LocalIP(), QStringLiteral("127.0.0.1"));
    // Bound already: a second bind changes nothing.
    QVERIFY(sock.Bind(0, QStringLiteral("127.0.0.1")));

    QVERIFY(sock.CloseSocket());
    // This is the whole event record for Bind, the repeated Bind and CloseSocket together.
    QCOMPARE(recorder.events, QStringList({"StatusChange 1", "StatusChange 8", "StatusChange 0"}));
    QCOMPARE(sock.State(), UniSock::Closed);
    // After closing, the handle and LocalPort return to the values of a new object.
    QCOMPARE(sock.SocketHandle(), -1);
    QCOMPARE(sock.LocalPort(), 0);
}

// The holder keeps the port bound and listening, so a second Bind to the same port fails. The
// failure is not thrown: Bind returns false, and the listener gets StatusChange 9, then an Error
// event in the form "Error <number> <source> <description>".
void TestUniSock::bindFailureIsReported()
{
    UniSock holder;
    QVERIFY(holder.Bind(0, QStringLiteral("127.0.0.1")));
    QVERIFY(holder.Listen());

    UniSock sock;
    EventRecorder recorder;
    sock.setListener(&recorder);
    QVERIFY(!sock.Bind(holder.LocalPort(), QStringLiteral("127.0.0.1")));
    QCOMPARE(recorder.events,
             QStringList(
                 {"StatusChange 9", "Error 10048 UniSock.Private_Bind Address already in use."}));
    // The failure leaves the stored state as it was; the socket stays for another try.
    QCOMPARE(sock.State(), UniSock::Closed);
    // The socket made for the failed bind is kept, not closed.
    QVERIFY(sock.SocketHandle() >= 0);
}

void TestUniSock::bindToAnAddressNotFound_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("lookupError");
    // Names under the reserved .invalid top-level domain never resolve, so this look-up fails on
    // any network.
    QTest::newRow("missing name") << "no-such-host.invalid"
                                  << "Error 11001 UniSock.Private_LocalIP Host not found.";
    QTest::newRow("IPv6 address")
        << "::1"
        << "Error 11004 UniSock.Private_LocalIP Valid name, no data record of requested type.";
}

void TestUniSock::bindToAnAddressNotFound()
{
    // The look-up fails, and nothing is bound: before, the all-ones address of the failure was
    // bound, where nothing can reach the object.
    QFETCH(QString, address);
    QFETCH(QString, lookupError);
    UniSock sock;
    EventRecorder recorder;
    sock.setListener(&recorder);
    // Two failures are reported, each after its own StatusChange 9: the look-up error from
    // Private_LocalIP, then the bind error.
    QVERIFY(!sock.Bind(0, address));
    QCOMPARE(recorder.events,
             QStringList({"StatusChange 9", lookupError, "StatusChange 9",
                          "Error 10049 UniSock.Private_Bind Cannot assign requested address."}));
    QCOMPARE(sock.State(), UniSock::Closed);
}

void TestUniSock::sendWithoutSocket()
{
    // As the platform the class was made for: an operation on something that is no socket.
    UniSock sock;
    EventRecorder recorder;
    sock.setListener(&recorder);
    // SendText on an object with no socket returns false and reports through the listener instead
    // of throwing.
    QVERIFY(!sock.SendText(QStringLiteral("lost")));
    QCOMPARE(recorder.events,
             QStringList({"StatusChange 9",
                          "Error 10038 UniSock.Private_Message Socket operation on nonsocket."}));
    QCOMPARE(sock.State(), UniSock::Closed);
}

void TestUniSock::errorDisplay_data()
{
    QTest::addColumn<bool>("cancelDisplay");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("cancelled") << true << QStringList();
    QTest::newRow("not cancelled")
        << false << QStringList({"UniSock.Private_Bind: Address already in use."});
}

void TestUniSock::errorDisplay()
{
    QFETCH(bool, cancelDisplay);
    QFETCH(QStringList, shown);

    // The hook receives the description and the source. The expected text shows the source first,
    // as in "UniSock.Private_Bind: Address already in use.".
    QStringList displayed;
    UniSock::setErrorDisplayHook([&displayed](const QString &description, const QString &source) {
        displayed << source + QStringLiteral(": ") + description;
    });
    // The hook captures displayed by reference. The guard clears it on every exit, including an
    // early return from a failed QCOMPARE, so no later error reaches a dead local.
    const auto restore = qScopeGuard([] { UniSock::setErrorDisplayHook({}); });

    UniSock holder;
    QVERIFY(holder.Bind(0, QStringLiteral("127.0.0.1")));
    QVERIFY(holder.Listen());
    UniSock sock;
    EventRecorder recorder;
    // The recorder's handler sets CancelDisplay from this row. Only the row that leaves it false
    // expects the hook to be called.
    recorder.cancelDisplay = cancelDisplay;
    sock.setListener(&recorder);
    QVERIFY(!sock.Bind(holder.LocalPort(), QStringLiteral("127.0.0.1")));
    QCOMPARE(displayed, shown);
}

void TestUniSock::connectWithoutHost()
{
    UniSock sock;
    EventRecorder recorder;
    sock.setListener(&recorder);
    // With no host given and no RemoteHost set, Connect fails with a status change but no number.
    QVERIFY(!sock.Connect());
    // No number, so no Error event.
    QCOMPARE(recorder.events, QStringList({"StatusChange 9"}));
    QCOMPARE(sock.State(), UniSock::Closed);
}

void TestUniSock::threadWithoutEventLoop()
{
    // Nothing could deliver notifications there, so the object never makes a socket.
    bool bound = true;
    bool connected = true;
    int socket = 0;
    QStringList events;
    // The work stays inside the thread and only plain results are copied out, because a QVERIFY
    // inside this lambda would only return from the lambda. join() comes before any read of the
    // captured results.
    std::thread([&] {
        UniSock sock;
        EventRecorder recorder;
        sock.setListener(&recorder);
        bound = sock.Bind(0, QStringLiteral("127.0.0.1"));
        connected = sock.Connect(QStringLiteral("127.0.0.1"), 80);
        socket = sock.SocketHandle();
        events = recorder.events;
    }).join();
    QVERIFY(!bound);
    QVERIFY(!connected);
    QCOMPARE(socket, -1);
    // Both calls fail, yet only one StatusChange 9 is recorded, and there is no Error event.
    QCOMPARE(events, QStringList({"StatusChange 9"}));
}

// QTEST_GUILESS_MAIN uses a QCoreApplication, so no message box can appear here. The message-box
// path is tested in tst_messagebox.
QTEST_GUILESS_MAIN(TestUniSock)
#include "tst_unisock.moc"
