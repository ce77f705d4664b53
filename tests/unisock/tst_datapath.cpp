#include "eventrecorder.h"
#include "rawpeer.h"
#include "socketsetups.h"

#include "testtime.h"
#include "unisock/codec/netvalue.h"
#include "unisock/unisock.h"
#include "unisock/unisockdispatcher_p.h"
#include "unisock/unisockerror.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTest>
#include <QtEndian>

#include <cerrno>
#include <functional>
#include <memory>
#include <stdexcept>
#include <sys/socket.h>

using Send = std::function<bool(UniSock &)>;
Q_DECLARE_METATYPE(Send)
using Step = std::function<void(UniSock &)>;
Q_DECLARE_METATYPE(Step)

namespace {

const int kWatchdogMs = scaledMs(10000);

bool receivedByPeer(Connection &c, qsizetype size)
{
    return QTest::qWaitFor(
        [&c, size] {
            c.peer->drain();
            return c.peer->received.size() >= size;
        },
        kWatchdogMs);
}

template <typename T> QByteArray littleEndian(T value)
{
    QByteArray bytes(sizeof(T), Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray utf16(const QString &text)
{
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data());
    return bytes;
}

void setSendBuffer(int fd, int size)
{
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

QByteArray patternedBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

// The bytes all SendProgress events among `events` report as sent.
qint64 reportedProgress(const QStringList &events)
{
    qint64 sent = 0;
    for (const QString &event : events) {
        if (event.startsWith(QLatin1String("SendProgress ")))
            sent += event.section(QLatin1Char(' '), 1, 1).toLongLong();
    }
    return sent;
}

// Sends every line that arrives straight back, as an echo server does, and keeps the largest
// send queue that a send which would have blocked reported.
class Echo : public UniSockListener
{
public:
    explicit Echo(UniSock &sock) : m_sock(sock) {}

    qint64 lines = 0;
    int largestQueue = 0;

    void TextArrival(QString &text, int lineChange, bool ansi) override
    {
        ++lines;
        m_sock.setLineChange(lineChange);
        m_sock.SendText(text, ansi ? 1 : 0);
    }
    void SendProgress(int /*bytesSent*/, int bytesRemaining) override
    {
        largestQueue = std::max(largestQueue, bytesRemaining);
    }

private:
    UniSock &m_sock;
};

// Small kernel buffers on both sides of `c`, so that they fill soon and hide little. Answers what
// one read of the object takes at most: its socket's receive buffer when it was accepted.
int useSmallBuffers(Connection &c)
{
    const int fd = c.sock.SocketHandle();
    int readSize = 0;
    socklen_t length = sizeof readSize;
    ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &readSize, &length);
    const int small = 16384;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    setSendBuffer(fd, small);
    setSendBuffer(c.peer->descriptor(), small);
    return readSize;
}

// 100,000 numbered lines of 40 bytes, CR LF included.
QByteArray numberedLines()
{
    QByteArray lines;
    for (int i = 0; i < 100000; ++i)
        lines += QByteArray::number(i).rightJustified(38, '0') + "\r\n";
    return lines;
}

} // namespace

class TestDataPath : public QObject
{
    Q_OBJECT
private slots:
    void rawBytesTakenPieceByPiece();
    void takeByType_data();
    void takeByType();
    void textLines_data();
    void textLines();
    void textHandlerReenters_data();
    void textHandlerReenters();
    void textHandlerThrows();
    void textHandlerKeepsAndChangesItsText();
    void sends_data();
    void sends();
    void sendProgressAfterWouldBlock();
    void sendsOfOneTurnGoTogether_data();
    void sendsOfOneTurnGoTogether();
    void mixedSendsOfOneTurnKeepTheirOrder();
    void failedWriteAtTheEndOfTheTurn_data();
    void failedWriteAtTheEndOfTheTurn();
    void closedObjectQueuesNothing();
    void sendAfterPeerReset();
    void halfClosingPeerGetsEverything();
    void fullSendQueuePausesReading_data();
    void fullSendQueuePausesReading();
    void pausedReadingAndThePeersEnd_data();
    void pausedReadingAndThePeersEnd();
    void hardSendErrorKeepsOnlyTheRest();
    void datagramExchange();
    void datagramsStayApart();
};

void TestDataPath::rawBytesTakenPieceByPiece()
{
    Connection c;
    QVERIFY(connectPeer(c));
    QVERIFY(c.peer->send(QByteArray::fromHex("01020304") + "abcdef"));
    QVERIFY(QTest::qWaitFor([&] { return !c.events.events.isEmpty(); }, kWatchdogMs));
    QCOMPARE(c.events.events, QStringList({"DataArrival 10"}));

    // A typed Data sets VarType and takes the type's size.
    QVariant number = QVariant::fromValue(qint32(0));
    int varType = 0;
    QVERIFY(c.sock.GetData(number, &varType));
    QCOMPARE(varType, 3);
    QCOMPARE(number, QVariant::fromValue(qint32(0x04030201)));
    QCOMPARE(c.sock.BytesReceived(), 6);

    QVariant text;
    int textType = 8;
    QVERIFY(c.sock.PeekData(text, &textType));
    QCOMPARE(text, QVariant(QStringLiteral("abcdef")));
    QCOMPARE(c.sock.BytesReceived(), 6);

    // Neither a typed Data nor a VarType: no type to produce.
    QVariant untyped;
    try {
        c.sock.GetData(untyped);
        QFAIL("no error was raised");
    } catch (const UniSockError &e) {
        QCOMPARE(e.number(), 40018);
        QCOMPARE(e.source(), QStringLiteral("UniSock.GetData"));
    }
    QCOMPARE(c.sock.BytesReceived(), 6);
}

void TestDataPath::takeByType_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QVariant>("data");
    QTest::addColumn<int>("varType");
    QTest::addColumn<int>("maxLen");
    QTest::addColumn<bool>("peek");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<int>("left");

    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
    const QVariant none;
    const auto take = [&](const char *name, const QByteArray &received, int varType,
                          const QVariant &expected, int left) {
        QTest::newRow(name) << received << none << varType << 0 << false << expected << left;
    };

    // Scalars take their size in bytes and leave the rest.
    take("16-bit integer", hex("feff41"), 2, QVariant::fromValue(qint16(-2)), 1);
    take("32-bit integer", hex("0100000041"), 3, QVariant::fromValue(qint32(1)), 1);
    take("32-bit float", littleEndian(1.5f) + "A", 4, QVariant::fromValue(1.5f), 1);
    take("64-bit float", littleEndian(2.25) + "A", 5, QVariant::fromValue(2.25), 1);
    take("currency", hex("102700000000000041"), 6, QVariant::fromValue(Currency{10000}), 1);
    take("date", littleEndian(36526.5) + "A", 7, QVariant::fromValue(OleDate{36526.5}), 1);
    take("boolean true", hex("ffff41"), 11, QVariant(true), 1);
    take("boolean false", hex("000041"), 11, QVariant(false), 1);
    take("byte", hex("4142"), 17, QVariant::fromValue(quint8(0x41)), 1);
    take("fewer bytes than the size fill the low ones", hex("7f"), 3,
         QVariant::fromValue(qint32(0x7f)), 0);
    // Text and arrays take every byte; the last element of an array may be cut.
    take("text in Windows-1252", hex("636166e9"), 8, QVariant(QStringLiteral("café")), 0);
    take("16-bit array, last element cut", hex("0100020003"), 8194,
         QVariant::fromValue(QList<qint16>{1, 2, 3}), 0);
    take("32-bit array", hex("01000000ffffffff"), 8195, QVariant::fromValue(QList<qint32>{1, -1}),
         0);
    take("float array", littleEndian(0.5f) + littleEndian(-1.0f), 8196,
         QVariant::fromValue(QList<float>{0.5f, -1.0f}), 0);
    take("double array", littleEndian(0.5) + hex("0000"), 8197,
         QVariant::fromValue(QList<double>{0.5, 0.0}), 0);
    take("currency array", hex("1027000000000000"), 8198,
         QVariant::fromValue(QList<Currency>{{10000}}), 0);
    take("date array", littleEndian(1.0) + littleEndian(2.0), 8199,
         QVariant::fromValue(QList<OleDate>{{1.0}, {2.0}}), 0);
    take("text array at CR LF", QByteArray("a\r\nb\nc"), 8200, QVariant(QStringList{"a", "b\nc"}),
         0);
    take("text array at LF", QByteArray("a\nb\rc"), 8200, QVariant(QStringList{"a", "b\rc"}), 0);
    take("text array at CR", QByteArray("a\rb"), 8200, QVariant(QStringList{"a", "b"}), 0);
    take("text array at NUL", QByteArray("a\0b", 3), 8200, QVariant(QStringList{"a", "b"}), 0);
    take("boolean array", hex("ffff0000"), 8203, QVariant::fromValue(QList<bool>{true, false}), 0);
    take("byte array", hex("00ff0d0a"), 8209, QVariant(hex("00ff0d0a")), 0);

    QTest::newRow("MaxLen bounds what is taken")
        << QByteArray("abcd") << none << 8 << 2 << false << QVariant(QStringLiteral("ab")) << 2;
    QTest::newRow("MaxLen beyond what waits")
        << QByteArray("abcd") << none << 8 << 9 << false << QVariant(QStringLiteral("abcd")) << 0;
    QTest::newRow("MaxLen cuts a scalar")
        << hex("01020304") << none << 3 << 2 << false << QVariant::fromValue(qint32(0x0201)) << 2;
    QTest::newRow("typed Data wins over VarType")
        << hex("01020304") << QVariant::fromValue(qint16(0)) << 3 << 0 << false
        << QVariant::fromValue(qint16(0x0201)) << 2;
    QTest::newRow("peek leaves every byte") << hex("01020304") << none << 3 << 0 << true
                                            << QVariant::fromValue(qint32(0x04030201)) << 4;
}

void TestDataPath::takeByType()
{
    QFETCH(QByteArray, received);
    QFETCH(QVariant, data);
    QFETCH(int, varType);
    QFETCH(int, maxLen);
    QFETCH(bool, peek);
    QFETCH(QVariant, expected);
    QFETCH(int, left);

    Connection c;
    QVERIFY(connectPeer(c));
    QVERIFY(c.peer->send(received));
    QVERIFY(
        QTest::qWaitFor([&] { return c.sock.BytesReceived() == received.size(); }, kWatchdogMs));

    int type = varType;
    QVERIFY(peek ? c.sock.PeekData(data, &type, maxLen) : c.sock.GetData(data, &type, maxLen));
    QCOMPARE(data, expected);
    QCOMPARE(type, netTypeCode(expected));
    QCOMPARE(c.sock.BytesReceived(), left);
}

void TestDataPath::textLines_data()
{
    QTest::addColumn<QList<QByteArray>>("parts");
    QTest::addColumn<QList<QStringList>>("events");
    QTest::addColumn<QList<int>>("left");

    // Each part is sent once the events of the one before have come.
    QTest::newRow("ab CR LF cd, then CR LF")
        << QList<QByteArray>{"ab\r\ncd", "\r\n"}
        << QList<QStringList>{{"TextArrival ab 1 0"}, {"TextArrival ab 1 0", "TextArrival cd 1 0"}}
        << QList<int>{2, 0};
    QTest::newRow("ab LF c") << QList<QByteArray>{"ab\nc"}
                             << QList<QStringList>{{"TextArrival ab 2 0"}} << QList<int>{1};
    QTest::newRow("two lines in one arrival")
        << QList<QByteArray>{"a\r\nb\r\nc"}
        << QList<QStringList>{{"TextArrival a 1 0", "TextArrival b 1 0"}} << QList<int>{1};
    QTest::newRow("UTF-8") << QList<QByteArray>{QByteArray::fromHex("636166c3a90a")}
                           << QList<QStringList>{{"TextArrival café 2 0"}} << QList<int>{0};
    // Not UTF-8: the line's own bytes, one character each, flagged ANSI.
    QTest::newRow("E9 41 LF") << QList<QByteArray>{QByteArray::fromHex("e9410a")}
                              << QList<QStringList>{{"TextArrival \u00e9A 2 1"}} << QList<int>{0};
    // The unfinished line stays in UTF-16 and completes with the next arrival.
    // A CR LF cut between two arrivals: the LF ends the line the CR ended, no empty line.
    QTest::newRow("ab CR, then LF cd CR LF")
        << QList<QByteArray>{"ab\r", "\ncd\r\n"}
        << QList<QStringList>{{"TextArrival ab 3 0"}, {"TextArrival ab 3 0", "TextArrival cd 1 0"}}
        << QList<int>{0, 0};
    QTest::newRow("ab CR, then cd CR")
        << QList<QByteArray>{"ab\r", "cd\r"}
        << QList<QStringList>{{"TextArrival ab 3 0"}, {"TextArrival ab 3 0", "TextArrival cd 3 0"}}
        << QList<int>{0, 0};
    QTest::newRow("UTF-16 with CR LF")
        << QList<QByteArray>{utf16("h\u00e9\r\nwo"), utf16("rld\r\n")}
        << QList<QStringList>{{"TextArrival h\u00e9 1 0"},
                              {"TextArrival h\u00e9 1 0", "TextArrival world 1 0"}}
        << QList<int>{4, 0};
    // A line that takes many arrivals, each looked at as it comes, ends whole.
    QTest::newRow("line in many arrivals")
        << QList<QByteArray>{"ab", "cd", "e", "f\r\ng"}
        << QList<QStringList>{{}, {}, {}, {"TextArrival abcdef 1 0"}} << QList<int>{2, 4, 5, 1};
    QList<QByteArray> pieces(40, QByteArray(4096, 'x'));
    QList<QStringList> nothingYet(40);
    QList<int> growing;
    for (int i = 1; i <= 40; ++i)
        growing << 4096 * i;
    QTest::newRow("line of 160 KB in 40 arrivals, longer than a read")
        << pieces + QList<QByteArray>{"\nnext"}
        << nothingYet +
               QList<QStringList>{
                   {QStringLiteral("TextArrival %1 2 0").arg(QString(40 * 4096, QLatin1Char('x')))}}
        << growing + QList<int>{4};
}

void TestDataPath::textLines()
{
    QFETCH(QList<QByteArray>, parts);
    QFETCH(QList<QStringList>, events);
    QFETCH(QList<int>, left);

    Connection c;
    QVERIFY(connectPeer(c, 1));
    for (int i = 0; i < parts.size(); ++i) {
        QVERIFY(c.peer->send(parts.at(i)));
        // A part that completes no line shows only in the buffer.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return c.events.events.size() >= events.at(i).size() &&
                       c.sock.BytesReceived() == left.at(i);
            },
            kWatchdogMs));
        QCOMPARE(c.events.events, events.at(i));
        QCOMPARE(c.sock.BytesReceived(), left.at(i));
    }
}

void TestDataPath::textHandlerReenters_data()
{
    QTest::addColumn<Step>("onFirstLine");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QList<int>>("bufferSeen");
    QTest::addColumn<UniSock::SocketState>("state");
    QTest::addColumn<int>("left");

    // Each line leaves the buffer as it is raised: a handler finds what is still to come.
    QTest::newRow("reads the buffer")
        << Step() << QStringList({"TextArrival a 1 0", "TextArrival b 1 0"}) << QList<int>{4, 1}
        << UniSock::Connected << 1;
    // Closing ends the delivery: the second line went with the buffer.
    QTest::newRow("closes the object")
        << Step([](UniSock &s) { s.CloseSocket(); })
        << QStringList({"TextArrival a 1 0", "StatusChange 8", "StatusChange 0"}) << QList<int>{4}
        << UniSock::Closed << 0;
    // The bytes after the line are raw bytes now, announced once and left for GetData.
    QTest::newRow("switches to raw bytes") << Step([](UniSock &s) { s.setMode(0); })
                                           << QStringList({"TextArrival a 1 0", "DataArrival 4"})
                                           << QList<int>{4} << UniSock::Connected << 4;
}

void TestDataPath::textHandlerReenters()
{
    QFETCH(Step, onFirstLine);
    QFETCH(QStringList, events);
    QFETCH(QList<int>, bufferSeen);
    QFETCH(UniSock::SocketState, state);
    QFETCH(int, left);

    Connection c;
    QVERIFY(connectPeer(c, 1));
    QList<int> seen;
    c.events.onTextArrival = [&](const QString &) {
        seen << c.sock.BytesReceived();
        if (onFirstLine && seen.size() == 1)
            onFirstLine(c.sock);
    };
    QVERIFY(c.peer->send("a\r\nb\r\nc"));
    QVERIFY(QTest::qWaitFor([&] { return c.events.events.size() >= events.size(); }, kWatchdogMs));
    QCOMPARE(c.events.events, events);
    QCOMPARE(seen, bufferSeen);
    QCOMPARE(c.sock.State(), state);
    QCOMPARE(c.sock.BytesReceived(), left);
}

void TestDataPath::textHandlerThrows()
{
    // A handler that throws ends that arrival; the lines after it come with the next one, and
    // the line it threw on is not raised again.
    Connection c;
    QVERIFY(connectPeer(c, 1));
    bool thrown = false;
    c.events.onTextArrival = [&thrown](const QString &) {
        if (!thrown) {
            thrown = true;
            throw std::runtime_error("handler failed");
        }
    };
    QVERIFY(c.peer->send("a\r\nb\r\nc\r\n"));
    QVERIFY(QTest::qWaitFor([&] { return thrown; }, kWatchdogMs));
    QVERIFY(c.peer->send("d\r\n"));
    QVERIFY(QTest::qWaitFor([&] { return c.events.events.size() >= 4; }, kWatchdogMs));
    QCOMPARE(c.events.events, QStringList({"TextArrival a 1 0", "TextArrival b 1 0",
                                           "TextArrival c 1 0", "TextArrival d 1 0"}));
}

void TestDataPath::textHandlerKeepsAndChangesItsText()
{
    // The lines of one arrival come one after the other in the same text, whose memory serves
    // line after line: a handler that keeps a line, or changes the text it is given, must find
    // each line whole, and what it kept unchanged by the lines after it.
    class Keeper : public UniSockListener
    {
    public:
        QStringList kept;
        void TextArrival(QString &text, int, bool) override
        {
            kept << text;
            if (kept.size() % 2 == 0)
                text += QStringLiteral(" changed by the handler");
            else
                text.clear();
        }
    };
    Connection c;
    QVERIFY(connectPeer(c, 1));
    Keeper keeper;
    c.sock.setListener(&keeper);
    QVERIFY(c.peer->send("first line\r\nsecond\r\n3\r\nthe fourth, the longest line\r\n\r\n"
                         "caf\xc3\xa9\r\nlast\r\n"));
    const QStringList lines{
        "first line",           "second", "3", "the fourth, the longest line", "",
        QStringLiteral("café"), "last"};
    QVERIFY(QTest::qWaitFor([&] { return keeper.kept.size() >= lines.size(); }, kWatchdogMs));
    QCOMPARE(keeper.kept, lines);
}

void TestDataPath::sends_data()
{
    QTest::addColumn<Send>("send");
    QTest::addColumn<QByteArray>("bytes");

    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
    const auto sendData = [](const QVariant &value, int lineChange = 1) {
        return Send([value, lineChange](UniSock &s) {
            s.setLineChange(lineChange);
            return s.SendData(value);
        });
    };
    const auto sendText = [](const QString &text, int format, int lineChange = 1) {
        return Send([text, format, lineChange](UniSock &s) {
            s.setLineChange(lineChange);
            return s.SendText(text, format);
        });
    };

    QTest::newRow("boolean true") << sendData(true) << hex("ffff");
    QTest::newRow("boolean false") << sendData(false) << hex("0000");
    QTest::newRow("16-bit integer") << sendData(QVariant::fromValue(qint16(-2))) << hex("feff");
    QTest::newRow("32-bit integer") << sendData(qint32(0x04030201)) << hex("01020304");
    QTest::newRow("32-bit float") << sendData(1.5f) << littleEndian(1.5f);
    QTest::newRow("64-bit float") << sendData(2.25) << littleEndian(2.25);
    QTest::newRow("currency") << sendData(QVariant::fromValue(Currency{10000}))
                              << hex("1027000000000000");
    QTest::newRow("date") << sendData(QVariant::fromValue(OleDate{36526.5}))
                          << littleEndian(36526.5);
    QTest::newRow("byte") << sendData(QVariant::fromValue(quint8(0x41))) << hex("41");
    QTest::newRow("text in Windows-1252")
        << sendData(QStringLiteral("café €")) << hex("636166e92080");
    QTest::newRow("16-bit array") << sendData(QVariant::fromValue(QList<qint16>{1, 2}))
                                  << hex("01000200");
    QTest::newRow("32-bit array") << sendData(QVariant::fromValue(QList<qint32>{1, -1}))
                                  << hex("01000000ffffffff");
    QTest::newRow("float array") << sendData(QVariant::fromValue(QList<float>{0.5f}))
                                 << littleEndian(0.5f);
    QTest::newRow("double array") << sendData(QVariant::fromValue(QList<double>{0.5, 1.0}))
                                  << littleEndian(0.5) + littleEndian(1.0);
    QTest::newRow("currency array") << sendData(QVariant::fromValue(QList<Currency>{{1}, {2}}))
                                    << hex("01000000000000000200000000000000");
    QTest::newRow("date array") << sendData(QVariant::fromValue(QList<OleDate>{{1.0}}))
                                << littleEndian(1.0);
    QTest::newRow("boolean array")
        << sendData(QVariant::fromValue(QList<bool>{true, false})) << hex("ffff0000");
    QTest::newRow("byte array") << sendData(hex("00ff0d0a")) << hex("00ff0d0a");
    QTest::newRow("text array joined with the line separator")
        << sendData(QStringList{"a", "b"}) << hex("610d0a62");
    QTest::newRow("text array, separator LF")
        << sendData(QStringList{"a", "b"}, 2) << hex("610a62");
    QTest::newRow("empty byte array") << sendData(QByteArray()) << QByteArray();

    QTest::newRow("SendText UTF-8") << sendText(QStringLiteral("hi"), 0) << hex("68690d0a");
    QTest::newRow("SendText UTF-8, separator NUL")
        << sendText(QStringLiteral("h\u00e9"), 0, 0) << hex("68c3a900");
    QTest::newRow("SendText single bytes")
        << sendText(QStringLiteral("caf\u00e9"), 1) << hex("636166e90d0a");
    QTest::newRow("SendText Windows-1252")
        << sendText(QStringLiteral("5 \u20ac"), 1) << hex("3520800d0a");
    QTest::newRow("SendText UTF-16") << sendText(QStringLiteral("hi"), 2, 2) << hex("680069000a00");
}

void TestDataPath::sends()
{
    QFETCH(Send, send);
    QFETCH(QByteArray, bytes);

    Connection c;
    QVERIFY(connectPeer(c));
    QCOMPARE(send(c.sock), !bytes.isEmpty());
    // So few bytes go out in one send: progress and completion come before the call returns.
    const QStringList sent =
        bytes.isEmpty()
            ? QStringList()
            : QStringList({QStringLiteral("SendProgress %1 0").arg(bytes.size()), "SendComplete"});
    QCOMPARE(c.events.events, sent);

    // A mark after it shows where the bytes end.
    QVERIFY(c.sock.SendData(QByteArray("|end")));
    QVERIFY(receivedByPeer(c, bytes.size() + 4));
    QCOMPARE(c.peer->received, bytes + "|end");
}

void TestDataPath::sendProgressAfterWouldBlock()
{
    // One write of the queue that the kernel takes only in part, the next one meeting a real
    // would-block: what went out is reported before the call returns, the rest goes out on the
    // write notifications as the peer reads.
    Connection c;
    qint64 stuck = 0;
    QVERIFY(connectJammed(c, stuck));
    QVERIFY(stuck > 0);

    const QByteArray payload = patternedBytes(1 << 20);
    QVERIFY(c.sock.SendData(payload));
    QCOMPARE(c.events.events.size(), 1);
    const QStringList first = c.events.events.first().split(QLatin1Char(' '));
    QCOMPARE(first.first(), QStringLiteral("SendProgress"));
    const qint64 sent = first.at(1).toLongLong();
    QVERIFY2(sent > 0 && sent < payload.size(), qPrintable(c.events.events.first()));
    QCOMPARE(sent + first.at(2).toLongLong(), qint64(payload.size()));

    // In order: what jammed the connection, then the payload.
    QVERIFY(receivedByPeer(c, stuck + payload.size()));
    QCOMPARE(c.peer->received.size(), stuck + payload.size());
    QVERIFY(c.peer->received.mid(stuck) == payload);
    QVERIFY(QTest::qWaitFor([&] { return c.events.events.last() == "SendComplete"; }, kWatchdogMs));
    QCOMPARE(reportedProgress(c.events.events), qint64(payload.size()));
}

void TestDataPath::sendsOfOneTurnGoTogether_data()
{
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<bool>("writtenDuringTheTurn");
    QTest::newRow("1,000 lines: the rest in one write when the turn ends") << 1000 << false;
    QTest::newRow("7,500 lines: a write as soon as 256 KiB wait") << 7500 << true;
}

void TestDataPath::sendsOfOneTurnGoTogether()
{
    // Lines sent one by one in one turn of the event loop: the first goes out at once, the others
    // wait for the loop (or for the queue to reach its size), and all arrive in order, every byte
    // reported by SendProgress and every emptied queue by SendComplete. A line sent in a later
    // turn goes out at once again.
    QFETCH(int, lineCount);
    QFETCH(bool, writtenDuringTheTurn);

    Connection c;
    QVERIFY(connectPeer(c));
    const QByteArray lines = numberedLines().left(lineCount * 40);
    for (qsizetype at = 0; at < lines.size(); at += 40)
        QVERIFY(c.sock.SendText(QString::fromLatin1(lines.mid(at, 38))));
    QCOMPARE(c.events.events.mid(0, 2), QStringList({"SendProgress 40 0", "SendComplete"}));
    QCOMPARE(reportedProgress(c.events.events) > 40, writtenDuringTheTurn);
    if (!writtenDuringTheTurn) {
        c.peer->drain();
        QCOMPARE(c.peer->received, lines.left(40));
    }

    QVERIFY(receivedByPeer(c, lines.size()));
    QVERIFY(c.peer->received == lines);
    QVERIFY(QTest::qWaitFor([&] { return reportedProgress(c.events.events) == lines.size(); },
                            kWatchdogMs));
    QCOMPARE(c.events.events.last(), QStringLiteral("SendComplete"));
    if (!writtenDuringTheTurn)
        QCOMPARE(c.events.events,
                 QStringList({"SendProgress 40 0", "SendComplete",
                              QStringLiteral("SendProgress %1 0").arg(lines.size() - 40),
                              "SendComplete"}));

    // A turn of the loop in which nothing was sent.
    QCoreApplication::processEvents();
    c.events.events.clear();
    QVERIFY(c.sock.SendText(QStringLiteral("later")));
    QCOMPARE(c.events.events, QStringList({"SendProgress 7 0", "SendComplete"}));
}

void TestDataPath::mixedSendsOfOneTurnKeepTheirOrder()
{
    // Large arrays are queued as they are and short sends gathered between them: one write
    // still gives them in the order they were sent, and changing an array after sending it
    // changes nothing that was sent.
    Connection c;
    QVERIFY(connectPeer(c));
    QByteArray block = patternedBytes(100000);
    const QByteArray sentBlock = block;
    QVERIFY(c.sock.SendText(QStringLiteral("first")));
    QVERIFY(c.sock.SendData(block));
    block.fill('x');
    QVERIFY(c.sock.SendText(QStringLiteral("between")));
    QVERIFY(c.sock.SendData(QByteArray("|")));
    QVERIFY(c.sock.SendData(sentBlock.left(5000)));
    QVERIFY(c.sock.SendText(QStringLiteral("last")));

    const QByteArray expected =
        "first\r\n" + sentBlock + "between\r\n|" + sentBlock.left(5000) + "last\r\n";
    QVERIFY(receivedByPeer(c, expected.size()));
    QVERIFY(c.peer->received == expected);
    QVERIFY(QTest::qWaitFor([&] { return reportedProgress(c.events.events) == expected.size(); },
                            kWatchdogMs));
}

void TestDataPath::failedWriteAtTheEndOfTheTurn_data()
{
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QString>("failure");
    QTest::newRow("no buffer space: the bytes stay for the next send")
        << false
        << QStringLiteral("Error 10055 UniSock.Private_Message No buffer space available.");
    QTest::newRow("reset by the peer")
        << true << QStringLiteral("Error 10054 UniSock.Private_Message Connection reset by peer.");
}

void TestDataPath::failedWriteAtTheEndOfTheTurn()
{
    // The write that sends the lines of a turn together fails: the failure is reported as that
    // of a send made at once. One that passes keeps the bytes for the next send.
    QFETCH(bool, reset);
    QFETCH(QString, failure);

    Connection c;
    QVERIFY(connectPeer(c));
    const int fd = c.sock.SocketHandle();
    int sends = 0;
    UniSockDispatcher::setSendFaultForTesting(
        [&](int socket) { return !reset && socket == fd && ++sends == 2 ? ENOBUFS : 0; });
    const auto removeFault = qScopeGuard([] { UniSockDispatcher::setSendFaultForTesting({}); });

    QVERIFY(c.sock.SendText(QStringLiteral("one")));
    QCOMPARE(c.events.events, QStringList({"SendProgress 5 0", "SendComplete"}));
    if (reset)
        c.peer->reset();
    // In the same turn: these wait for its end and go out together.
    QVERIFY(c.sock.SendText(QStringLiteral("two")));
    QVERIFY(c.sock.SendText(QStringLiteral("three")));
    QCOMPARE(c.events.events.size(), 2);
    QVERIFY(QTest::qWaitFor([&] { return c.events.events.contains(failure); }, kWatchdogMs));
    QCOMPARE(c.events.events.at(c.events.events.indexOf(failure) - 1),
             QStringLiteral("StatusChange 9"));
    if (reset)
        return;

    QVERIFY(c.sock.SendText(QStringLiteral("four")));
    QVERIFY(receivedByPeer(c, 5 + 5 + 7 + 6));
    QCOMPARE(c.peer->received, QByteArray("one\r\ntwo\r\nthree\r\nfour\r\n"));
}

void TestDataPath::closedObjectQueuesNothing()
{
    // Bytes sent before there is a connection would otherwise reach its peer first.
    Connection c;
    QVERIFY(!c.sock.SendText(QStringLiteral("stale")));
    QVERIFY(connectPeer(c));
    QVERIFY(c.sock.SendText(QStringLiteral("fresh")));
    QVERIFY(receivedByPeer(c, 7));
    QCOMPARE(c.peer->received, QByteArray("fresh\r\n"));
}

void TestDataPath::sendAfterPeerReset()
{
    // The peer has reset the connection before the object heard of it: each send fails as a
    // reset connection, the first with the reset itself, the later ones with a broken pipe.
    Connection c;
    QVERIFY(connectPeer(c));
    c.peer->reset();
    for (int i = 0; i < 2; ++i)
        QVERIFY(c.sock.SendText(QStringLiteral("x")));
    const QString reset =
        QStringLiteral("Error 10054 UniSock.Private_Message Connection reset by peer.");
    QCOMPARE(c.events.events.mid(0, 4),
             QStringList({"StatusChange 9", reset, "StatusChange 9", reset}));
}

void TestDataPath::halfClosingPeerGetsEverything()
{
    // The peer ends its side and then reads. What the object still had queued, and what its
    // Closing handler adds, reaches the peer before the socket closes.
    Connection c;
    QVERIFY(connectPeer(c, 0, 4096, 4096));
    QByteArray payload(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i % 253);
    c.events.onClosing = [&c] { c.sock.SendData(QByteArray("|bye")); };
    QVERIFY(c.sock.SendData(payload));
    QVERIFY(c.events.events.first().startsWith("SendProgress"));
    QVERIFY(c.events.events.last() != QLatin1String("SendComplete"));
    QCOMPARE(::shutdown(c.peer->descriptor(), SHUT_WR), 0);

    bool ended = false;
    QVERIFY(QTest::qWaitFor([&] { return (ended = c.peer->drain()); }, kWatchdogMs));
    QCOMPARE(c.peer->received.size(), payload.size() + 4);
    QCOMPARE(c.peer->received, payload + "|bye");
    QVERIFY(c.events.events.contains("Closing"));
    QCOMPARE(c.events.events.mid(c.events.events.size() - 3),
             QStringList({"SendComplete", "StatusChange 8", "StatusChange 0"}));
    QCOMPARE(c.sock.State(), UniSock::Closed);
}

void TestDataPath::fullSendQueuePausesReading_data()
{
    QTest::addColumn<int>("limit");
    QTest::newRow("no limit") << 0;
    QTest::newRow("64 KB") << 64 * 1024;
    QTest::newRow("1 MB") << 1024 * 1024;
}

void TestDataPath::fullSendQueuePausesReading()
{
    // A peer sends lines and does not read their echoes. Without a limit the object takes in all
    // it is sent and queues every echo. With one, it stops reading once its queue is above the
    // limit: the kernel's buffers fill and the peer's sends stop. Then the peer reads; the queue
    // goes down, reading resumes, and every line comes back in order.
    QFETCH(int, limit);

    Connection c;
    QVERIFY(connectPeer(c, 1));
    const int readSize = useSmallBuffers(c);
    QVERIFY(readSize > 0);
    Echo echo(c.sock);
    c.sock.setListener(&echo);
    c.sock.setSendQueueLimit(limit);
    QCOMPARE(c.sock.SendQueueLimit(), limit);

    const QByteArray lines = numberedLines();
    // Until everything is sent, or nothing moves on either side for a second.
    qsizetype sent = sendWithoutReading(c, lines, 0, [&echo] { return echo.lines; });
    if (limit == 0) {
        QCOMPARE(sent, lines.size());
        QVERIFY(QTest::qWaitFor([&] { return echo.lines == 100000; }, kWatchdogMs));
        QVERIFY2(echo.largestQueue > lines.size() / 2,
                 qPrintable(QString::number(echo.largestQueue)));
    } else {
        QVERIFY2(sent < lines.size(), "the object read everything");
        // Above the limit by the echoes of one read at most.
        QVERIFY2(echo.largestQueue > limit, qPrintable(QString::number(echo.largestQueue)));
        QVERIFY2(echo.largestQueue <= limit + readSize + 40,
                 qPrintable(QString::number(echo.largestQueue)));
    }

    QVERIFY(QTest::qWaitFor(
        [&] {
            c.peer->drain();
            sent = sendWhatFits(c.peer->descriptor(), lines, sent);
            return c.peer->received.size() >= lines.size();
        },
        scaledMs(30000)));
    QCOMPARE(c.peer->received.size(), lines.size());
    QVERIFY(c.peer->received == lines);
    QCOMPARE(echo.lines, 100000);
    QCOMPARE(c.sock.State(), UniSock::Connected);
}

void TestDataPath::pausedReadingAndThePeersEnd_data()
{
    QTest::addColumn<bool>("reset");
    QTest::newRow("the peer ends its side, then reads") << false;
    QTest::newRow("the peer resets") << true;
}

void TestDataPath::pausedReadingAndThePeersEnd()
{
    // While reading is paused for a peer that does not read, its end cannot be read either. A
    // peer that ends its side and then reads gets every echo, and the object closes after the
    // last one; a peer that resets makes the waiting send fail, and that is reported.
    QFETCH(bool, reset);

    Connection c;
    QVERIFY(connectPeer(c, 1));
    useSmallBuffers(c);
    c.events.onTextArrival = [&c](const QString &text) { c.sock.SendText(text); };
    c.sock.setSendQueueLimit(64 * 1024);

    const QByteArray lines = numberedLines();
    // Until nothing moves for a second: the object has stopped reading.
    const qsizetype sent =
        sendWithoutReading(c, lines, 0, [&c] { return qint64(c.events.events.size()); });
    QVERIFY2(sent < lines.size(), "the object read everything");

    if (reset) {
        c.peer->reset();
        const QString failure =
            QStringLiteral("Error 10054 UniSock.Private_Message Connection reset by peer.");
        QVERIFY(QTest::qWaitFor([&] { return c.events.events.contains(failure); }, kWatchdogMs));
        return;
    }
    QCOMPARE(::shutdown(c.peer->descriptor(), SHUT_WR), 0);
    bool ended = false;
    QVERIFY(QTest::qWaitFor([&] { return (ended = c.peer->drain()); }, scaledMs(30000)));
    // A line the peer sent only in part when it stopped stays unfinished: it has no echo.
    const qsizetype whole = sent - sent % 40;
    QCOMPARE(c.peer->received.size(), whole);
    QVERIFY(c.peer->received == lines.left(whole));
    QVERIFY(c.events.events.contains("Closing"));
    QCOMPARE(c.sock.State(), UniSock::Closed);
}

void TestDataPath::hardSendErrorKeepsOnlyTheRest()
{
    // The kernel takes part of the queue, the write of the rest meets a failure that passes (no
    // buffer space): the part that went out must not go out again with the next send.
    Connection c;
    qint64 stuck = 0;
    QVERIFY(connectJammed(c, stuck));
    QVERIFY(stuck > 0);
    const int fd = c.sock.SocketHandle();
    int sends = 0;
    UniSockDispatcher::setSendFaultForTesting(
        [&](int socket) { return socket == fd && ++sends == 2 ? ENOBUFS : 0; });
    const auto removeFault = qScopeGuard([] { UniSockDispatcher::setSendFaultForTesting({}); });

    const QByteArray payload = patternedBytes(1 << 20);
    QVERIFY(c.sock.SendData(payload));
    QCOMPARE(c.events.events,
             QStringList({"StatusChange 9",
                          "Error 10055 UniSock.Private_Message No buffer space available."}));
    QVERIFY(c.sock.SendData(QByteArray("|end")));
    QVERIFY(receivedByPeer(c, stuck + payload.size() + 4));
    QCOMPARE(c.peer->received.size(), stuck + payload.size() + 4);
    QVERIFY(c.peer->received.mid(stuck) == payload + "|end");
}

void TestDataPath::datagramExchange()
{
    BoundUdpReceiver bound;
    QVERIFY(bound.isBound());
    UniSock &receiver = bound.sock;
    EventRecorder &receiverEvents = bound.events;
    QList<QVariant> taken;
    receiverEvents.onDataArrival = [&](int) {
        QVariant peeked = QVariant::fromValue(qint32(0));
        QVariant got = QVariant::fromValue(qint32(0));
        receiver.PeekData(peeked);
        receiver.GetData(got);
        taken << peeked << got;
    };

    // Not bound yet: the first send binds it, to a port the system chooses. The destination is
    // a name, looked up when the datagram goes.
    UniSock sender;
    EventRecorder senderEvents;
    sender.setListener(&senderEvents);
    sender.setProtocol(1);
    sender.setRemoteHost(QStringLiteral("localhost"));
    sender.setRemotePort(receiver.LocalPort());
    QVERIFY(sender.SendData(QVariant::fromValue(qint32(7))));
    QCOMPARE(senderEvents.events, QStringList({"StatusChange 1"}));
    QCOMPARE(sender.State(), UniSock::Open);
    QVERIFY(sender.LocalPort() > 0);

    QVERIFY(QTest::qWaitFor([&] { return !taken.isEmpty(); }, kWatchdogMs));
    QCOMPARE(receiverEvents.events, QStringList({"StatusChange 1", "DataArrival 4"}));
    QCOMPARE(taken,
             QList<QVariant>({QVariant::fromValue(qint32(7)), QVariant::fromValue(qint32(7))}));

    // And back, to the address and port the sender was bound to.
    QVariant reply;
    int replyType = 8;
    senderEvents.onDataArrival = [&](int) { sender.GetData(reply, &replyType); };
    receiver.setRemoteHost(QStringLiteral("127.0.0.1"));
    receiver.setRemotePort(sender.LocalPort());
    QVERIFY(receiver.SendText(QStringLiteral("pong")));
    QVERIFY(QTest::qWaitFor([&] { return reply.isValid(); }, kWatchdogMs));
    QCOMPARE(reply, QVariant(QStringLiteral("pong\r\n")));
    QCOMPARE(senderEvents.events, QStringList({"StatusChange 1", "DataArrival 6"}));
    // Neither side raises progress events for datagrams.
    QCOMPARE(receiverEvents.events, QStringList({"StatusChange 1", "DataArrival 4"}));
}

void TestDataPath::datagramsStayApart()
{
    // The first datagram waits for room (the system said it would block); the second one,
    // sent meanwhile, still leaves as a datagram of its own.
    BoundUdpReceiver bound;
    QVERIFY(bound.isBound());
    UniSock &receiver = bound.sock;
    EventRecorder &receiverEvents = bound.events;
    receiverEvents.onDataArrival = [&receiver](int) {
        QVariant taken;
        int type = 8;
        receiver.GetData(taken, &type);
    };

    UniSock sender;
    EventRecorder senderEvents;
    sender.setListener(&senderEvents);
    sender.setProtocol(1);
    QVERIFY(sender.Bind(0, QStringLiteral("127.0.0.1")));
    sender.setRemoteHost(QStringLiteral("127.0.0.1"));
    sender.setRemotePort(receiver.LocalPort());
    const int fd = sender.SocketHandle();
    int sends = 0;
    UniSockDispatcher::setSendFaultForTesting(
        [&](int socket) { return socket == fd && ++sends == 1 ? EAGAIN : 0; });
    const auto removeFault = qScopeGuard([] { UniSockDispatcher::setSendFaultForTesting({}); });

    QVERIFY(sender.SendData(QByteArray("one")));
    QVERIFY(sender.SendData(QByteArray("two!")));
    QVERIFY(QTest::qWaitFor([&] { return receiverEvents.events.size() >= 3; }, kWatchdogMs));
    QCOMPARE(receiverEvents.events,
             QStringList({"StatusChange 1", "DataArrival 3", "DataArrival 4"}));
    QCOMPARE(senderEvents.events, QStringList({"StatusChange 1"}));
}

QTEST_GUILESS_MAIN(TestDataPath)
#include "tst_datapath.moc"
