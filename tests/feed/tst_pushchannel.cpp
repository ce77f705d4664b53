#include "common/clock.h"
#include "feed/pushchannel.h"
#include "testtime.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <vector>

namespace {

// A push service on loopback. Each connection is handed to a WebSocket server (Accept), cut at
// once (Refuse), answered with the opening handshake and then never again (Silent), or never
// answered at all (Mute).
class PushServer : public QObject
{
public:
    enum class Mode
    {
        Accept,
        Refuse,
        Silent,
        Mute
    };

    PushServer() : m_webSockets(QStringLiteral("push"), QWebSocketServer::NonSecureMode)
    {
        connect(&m_tcp, &QTcpServer::newConnection, this, &PushServer::take);
        connect(&m_webSockets, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *client = m_webSockets.nextPendingConnection()) {
                client->setParent(this);
                connect(client, &QWebSocket::textMessageReceived, this,
                        [this] { ++m_messagesFromClients; });
                connect(client, &QWebSocket::binaryMessageReceived, this,
                        [this] { ++m_messagesFromClients; });
                m_clients.push_back(client);
            }
        });
        m_tcp.listen(QHostAddress::LocalHost, 0);
    }

    QUrl url() const
    {
        return QUrl(
            QStringLiteral("ws://127.0.0.1:%1/standing_order/websocket").arg(m_tcp.serverPort()));
    }
    void setMode(Mode mode) { m_mode = mode; }
    // The connection opened last, on the server's side.
    QWebSocket *client() const { return m_clients.empty() ? nullptr : m_clients.back(); }
    int messagesFromClients() const { return m_messagesFromClients; }
    // What the silent mode's peer sent after its handshake.
    QByteArray silentlyReceived() const { return m_silentReceived; }

private:
    void take()
    {
        while (QTcpSocket *socket = m_tcp.nextPendingConnection()) {
            switch (m_mode) {
            case Mode::Accept:
                m_webSockets.handleConnection(socket);
                break;
            case Mode::Refuse:
                socket->abort();
                socket->deleteLater();
                break;
            case Mode::Silent:
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this,
                        [this, socket] { answerOnce(socket); });
                break;
            case Mode::Mute:
                socket->setParent(this);
                break;
            }
        }
    }

    void answerOnce(QTcpSocket *socket)
    {
        const QByteArray bytes = socket->readAll();
        if (socket->property("open").toBool()) {
            m_silentReceived += bytes;
            return;
        }
        const QByteArray marker("Sec-WebSocket-Key: ");
        const qsizetype at = bytes.indexOf(marker);
        const QByteArray key =
            bytes.mid(at + marker.size(), bytes.indexOf("\r\n", at) - at - marker.size());
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                     QCryptographicHash::Sha1)
                .toBase64();
        socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                      "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                      accept + "\r\n\r\n");
        socket->setProperty("open", true);
    }

    QTcpServer m_tcp;
    QWebSocketServer m_webSockets;
    Mode m_mode = Mode::Accept;
    std::vector<QWebSocket *> m_clients;
    int m_messagesFromClients = 0;
    QByteArray m_silentReceived;
};

QString pushFrame(const QString &unid, double latitude, double longitude,
                  const QString &action = QStringLiteral("create"), const QString &padding = {})
{
    const QJsonObject properties{
        {"unid", unid},    {"time", "2026-12-14T01:58:12.3Z"},
        {"lat", latitude}, {"lon", longitude},
        {"depth", 9.0},    {"mag", 3.4},
        {"magtype", "ml"}, {"flynn_region", "CENTRAL ITALY"},
        {"auth", "INGV"},  {"padding", padding},
    };
    const QJsonObject data{{"type", "Feature"}, {"properties", properties}};
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"action", action}, {"data", data}})
                                 .toJson(QJsonDocument::Compact));
}

// A frame of exactly `bytes` bytes of UTF-8.
QString pushFrameOfSize(qsizetype bytes)
{
    const qsizetype bare = pushFrame("20261214_0000021", 42.84, 13.05).toUtf8().size();
    return pushFrame("20261214_0000021", 42.84, 13.05, "create",
                     QString(bytes - bare, QLatin1Char('x')));
}

const QDateTime kStart(QDate(2026, 12, 14), QTime(2, 0), Qt::UTC);

} // namespace

// The push channel against a WebSocket service on loopback, its time moved by hand: frames
// read, reconnection with its waits, pings, oversize frames, a flood.
class TestPushChannel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void retryDelay_data();
    void retryDelay();
    void framesArrive();
    void outageWaitsDouble();
    void stableConnectionResetsWait_data();
    void stableConnectionResetsWait();
    void pingsKeepConnection();
    void silentConnectionDropped();
    void hangingOpeningGivenUp();
    void offWithoutWebSocketAddress_data();
    void offWithoutWebSocketAddress();
    void oversizeFrameRefused_data();
    void oversizeFrameRefused();
    void floodOfFarEvents();

private:
    // Moves the monitor's clock to `time` and ticks the channel.
    void tickAt(PushChannel &channel, const QDateTime &time);

    QDateTime m_now;
};

void TestPushChannel::init()
{
    m_now = kStart;
    Clock::setClock([this] { return m_now; });
}

void TestPushChannel::cleanup()
{
    Clock::setClock({});
}

void TestPushChannel::tickAt(PushChannel &channel, const QDateTime &time)
{
    m_now = time;
    channel.tick();
}

void TestPushChannel::retryDelay_data()
{
    QTest::addColumn<int>("retries");
    QTest::addColumn<double>("random");
    QTest::addColumn<double>("seconds");

    QTest::newRow("first") << 0 << 0.5 << 1.0;
    QTest::newRow("first, 20 % short") << 0 << 0.0 << 0.8;
    QTest::newRow("first, 20 % long") << 0 << 1.0 << 1.2;
    QTest::newRow("fourth") << 3 << 0.5 << 8.0;
    QTest::newRow("ninth") << 8 << 0.5 << 256.0;
    QTest::newRow("tenth, at five minutes") << 9 << 0.5 << 300.0;
    QTest::newRow("tenth, 20 % short") << 9 << 0.0 << 240.0;
    QTest::newRow("tenth, 20 % long") << 9 << 1.0 << 360.0;
    QTest::newRow("after a thousand") << 1000 << 0.5 << 300.0;
    QTest::newRow("random beyond 1 is 1") << 0 << 7.0 << 1.2;
}

void TestPushChannel::retryDelay()
{
    QFETCH(int, retries);
    QFETCH(double, random);
    QFETCH(double, seconds);
    QCOMPARE(pushRetryDelay(retries, random), seconds);
}

// Frames are told in order as read, skipped ones with their reason; the channel sends nothing.
void TestPushChannel::framesArrive()
{
    PushServer server;
    PushChannel channel;
    QSignalSpy frames(&channel, &PushChannel::frameRead);
    QSignalSpy changes(&channel, &PushChannel::connectedChanged);
    channel.start(server.url());
    QTRY_VERIFY_WITH_TIMEOUT(channel.isConnected(), scaledMs(10000));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toBool(), true);
    QCOMPARE(changes.at(0).at(1).toDateTime(), kStart);
    QCOMPARE(channel.since(), kStart);

    QTRY_VERIFY(server.client());
    server.client()->sendTextMessage(pushFrame("20261214_0000021", 42.84, 13.05));
    server.client()->sendTextMessage(pushFrame("20261214_0000021", 42.84, 13.05, "update"));
    server.client()->sendTextMessage(QStringLiteral("{\"action\": \"create\""));
    server.client()->sendBinaryMessage(QByteArray("\x01\x02"));
    server.client()->sendTextMessage(pushFrame("20261214_0000022", 44.1, 10.2));
    QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 5, scaledMs(10000));

    const auto reading = [&frames](int i) { return frames.at(i).at(0).value<PushReading>(); };
    QVERIFY(reading(0).event);
    QCOMPARE(reading(0).event->unid, "20261214_0000021");
    QCOMPARE(reading(0).event->action, PushAction::Create);
    QCOMPARE(reading(1).event->action, PushAction::Update);
    QCOMPARE(reading(2).skip, PushSkip::NotJson);
    QCOMPARE(reading(3).skip, PushSkip::NotText);
    QCOMPARE(reading(4).event->unid, "20261214_0000022");
    QCOMPARE(channel.skippedFrames(), 2);
    QCOMPARE(channel.oversizeFrames(), 0);
    QVERIFY(channel.isConnected());
    QCOMPARE(server.messagesFromClients(), 0);
}

// A service that refuses: the waits double up to five minutes, each spread by the random
// source; the outage is told once when it starts and once when it ends.
void TestPushChannel::outageWaitsDouble()
{
    PushServer server;
    server.setMode(PushServer::Mode::Refuse);
    PushChannel channel;
    // Alternately 20 % short and 20 % long.
    int draws = 0;
    channel.setRandomSource([&draws] { return (draws++ % 2) ? 1.0 : 0.0; });
    QSignalSpy waits(&channel, &PushChannel::retryScheduled);
    QSignalSpy lost(&channel, &PushChannel::lost);
    QSignalSpy back(&channel, &PushChannel::back);
    channel.start(server.url());

    const QList<double> bases{1, 2, 4, 8, 16, 32, 64, 128, 256, 300, 300, 300};
    for (int i = 0; i < bases.size(); ++i) {
        QTRY_COMPARE_WITH_TIMEOUT(waits.count(), i + 1, scaledMs(10000));
        const double expected = bases[i] * (i % 2 ? 1.2 : 0.8);
        QCOMPARE(waits.at(i).at(0).toDouble(), expected);
        QCOMPARE(channel.nextTry(), m_now.addMSecs(qRound64(expected * 1000)));
        // A tick before the wait is over tries nothing.
        tickAt(channel, channel.nextTry().addMSecs(-1));
        QCOMPARE(waits.count(), i + 1);
        QVERIFY(channel.nextTry().isValid());
        if (i + 1 < bases.size())
            tickAt(channel, channel.nextTry());
    }
    QCOMPARE(lost.count(), 1);
    QCOMPARE(lost.at(0).at(0).toDateTime(), kStart);
    QCOMPARE(back.count(), 0);
    QVERIFY(!channel.isConnected());
    QCOMPARE(channel.since(), kStart);

    server.setMode(PushServer::Mode::Accept);
    tickAt(channel, channel.nextTry());
    QTRY_VERIFY_WITH_TIMEOUT(channel.isConnected(), scaledMs(10000));
    QCOMPARE(back.count(), 1);
    QCOMPARE(back.at(0).at(0).toDateTime(), kStart);
    QCOMPARE(lost.count(), 1);
    QCOMPARE(channel.since(), m_now);
}

void TestPushChannel::stableConnectionResetsWait_data()
{
    QTest::addColumn<int>("heldSeconds");
    QTest::addColumn<double>("nextWait");

    // Two waits of 1 and 2 s before the connection opened.
    QTest::newRow("dropped after 29 s: the waits go on doubling") << 29 << 4.0;
    QTest::newRow("dropped after 30 s: back to the shortest") << 30 << 1.0;
    QTest::newRow("dropped after an hour") << 3600 << 1.0;
}

void TestPushChannel::stableConnectionResetsWait()
{
    QFETCH(int, heldSeconds);
    QFETCH(double, nextWait);

    PushServer server;
    server.setMode(PushServer::Mode::Refuse);
    PushChannel channel;
    channel.setRandomSource([] { return 0.5; });
    QSignalSpy waits(&channel, &PushChannel::retryScheduled);
    QSignalSpy lost(&channel, &PushChannel::lost);
    QSignalSpy changes(&channel, &PushChannel::connectedChanged);
    channel.start(server.url());
    QTRY_COMPARE_WITH_TIMEOUT(waits.count(), 1, scaledMs(10000));
    tickAt(channel, channel.nextTry());
    QTRY_COMPARE_WITH_TIMEOUT(waits.count(), 2, scaledMs(10000));
    QCOMPARE(waits.at(1).at(0).toDouble(), 2.0);

    server.setMode(PushServer::Mode::Accept);
    tickAt(channel, channel.nextTry());
    QTRY_VERIFY_WITH_TIMEOUT(channel.isConnected(), scaledMs(10000));
    const QDateTime connectedAt = m_now;
    // The ticks of the hour the connection is held, each answered by the service.
    for (int s = 1; s <= heldSeconds; ++s) {
        tickAt(channel, connectedAt.addSecs(s));
        if (s % kPushPingInterval == 0)
            QTRY_COMPARE_WITH_TIMEOUT(channel.lastHeard(), m_now, scaledMs(10000));
    }
    QVERIFY(channel.isConnected());

    QTRY_VERIFY(server.client());
    server.client()->close();
    QTRY_COMPARE_WITH_TIMEOUT(waits.count(), 3, scaledMs(10000));
    QCOMPARE(waits.at(2).at(0).toDouble(), nextWait);
    QVERIFY(!channel.isConnected());
    QCOMPARE(channel.since(), m_now);
    QCOMPARE(changes.count(), 2);
    QCOMPARE(changes.at(1).at(0).toBool(), false);
    QCOMPARE(changes.at(1).at(1).toDateTime(), m_now);
    QCOMPARE(lost.count(), 2);
    QCOMPARE(lost.at(1).at(0).toDateTime(), m_now);
}

// A ping goes out every 15 s and the service's answers keep the connection.
void TestPushChannel::pingsKeepConnection()
{
    PushServer server;
    PushChannel channel;
    QSignalSpy lost(&channel, &PushChannel::lost);
    channel.start(server.url());
    QTRY_VERIFY_WITH_TIMEOUT(channel.isConnected(), scaledMs(10000));
    tickAt(channel, kStart.addSecs(kPushPingInterval - 1));
    QCOMPARE(channel.lastHeard(), kStart);
    for (int ping = 1; ping <= 8; ++ping) {
        tickAt(channel, kStart.addSecs(ping * kPushPingInterval));
        QTRY_COMPARE_WITH_TIMEOUT(channel.lastHeard(), m_now, scaledMs(10000));
    }
    QVERIFY(channel.isConnected());
    QCOMPARE(lost.count(), 0);
}

// A service that opens and then says nothing, answering no ping, is dropped after three pings.
void TestPushChannel::silentConnectionDropped()
{
    PushServer server;
    server.setMode(PushServer::Mode::Silent);
    PushChannel channel;
    channel.setRandomSource([] { return 0.5; });
    QSignalSpy lost(&channel, &PushChannel::lost);
    QSignalSpy waits(&channel, &PushChannel::retryScheduled);
    channel.start(server.url());
    QTRY_VERIFY_WITH_TIMEOUT(channel.isConnected(), scaledMs(10000));

    tickAt(channel, kStart.addSecs(kPushPingInterval - 1));
    tickAt(channel, kStart.addSecs(kPushPingInterval));
    // A ping: a final frame of opcode 9.
    QTRY_VERIFY_WITH_TIMEOUT(server.silentlyReceived().startsWith('\x89'), scaledMs(10000));
    tickAt(channel, kStart.addSecs(kPushSilenceLimit - 1));
    QVERIFY(channel.isConnected());
    tickAt(channel, kStart.addSecs(kPushSilenceLimit));
    QVERIFY(!channel.isConnected());
    QCOMPARE(lost.count(), 1);
    QCOMPARE(lost.at(0).at(0).toDateTime(), m_now);
    QCOMPARE(waits.count(), 1);
    QCOMPARE(waits.at(0).at(0).toDouble(), 1.0);
}

// An opening the service never answers is given up after 30 s, and tried again.
void TestPushChannel::hangingOpeningGivenUp()
{
    PushServer server;
    server.setMode(PushServer::Mode::Mute);
    PushChannel channel;
    channel.setRandomSource([] { return 0.5; });
    QSignalSpy lost(&channel, &PushChannel::lost);
    QSignalSpy waits(&channel, &PushChannel::retryScheduled);
    channel.start(server.url());
    tickAt(channel, kStart.addSecs(kPushOpenTimeout - 1));
    QCOMPARE(waits.count(), 0);
    tickAt(channel, kStart.addSecs(kPushOpenTimeout));
    QCOMPARE(waits.count(), 1);
    QCOMPARE(lost.count(), 1);
    QCOMPARE(channel.nextTry(), m_now.addSecs(1));

    server.setMode(PushServer::Mode::Accept);
    tickAt(channel, channel.nextTry());
    QTRY_VERIFY_WITH_TIMEOUT(channel.isConnected(), scaledMs(10000));
}

void TestPushChannel::offWithoutWebSocketAddress_data()
{
    QTest::addColumn<QString>("address");

    QTest::newRow("empty") << QString();
    QTest::newRow("an https address") << "https://127.0.0.1:9/standing_order/websocket";
    QTest::newRow("no host") << "ws:///standing_order/websocket";
    QTest::newRow("not an address") << "collegato";
}

// An address that is no WebSocket address leaves the channel off: no try, no outage.
void TestPushChannel::offWithoutWebSocketAddress()
{
    QFETCH(QString, address);

    PushChannel channel;
    QSignalSpy lost(&channel, &PushChannel::lost);
    QSignalSpy waits(&channel, &PushChannel::retryScheduled);
    channel.start(QUrl(address));
    QVERIFY(!channel.isStarted());
    QVERIFY(!channel.timer()->isActive());
    QVERIFY(channel.since().isNull());
    tickAt(channel, kStart.addSecs(kPushOpenTimeout));
    QCOMPARE(lost.count(), 0);
    QCOMPARE(waits.count(), 0);
}

void TestPushChannel::oversizeFrameRefused_data()
{
    QTest::addColumn<int>("frameBytes"); // how the service cuts its messages into frames

    QTest::newRow("one frame a message") << 0;
    QTest::newRow("frames of 16 KiB") << 16 * 1024;
}

// A message of 64 KiB is read; a larger one is refused by the socket, which closes the
// connection; it is counted, and the channel connects again.
void TestPushChannel::oversizeFrameRefused()
{
    QFETCH(int, frameBytes);

    PushServer server;
    PushChannel channel;
    channel.setRandomSource([] { return 0.5; });
    QSignalSpy frames(&channel, &PushChannel::frameRead);
    QSignalSpy waits(&channel, &PushChannel::retryScheduled);
    channel.start(server.url());
    QTRY_VERIFY_WITH_TIMEOUT(channel.isConnected(), scaledMs(10000));
    QTRY_VERIFY(server.client());
    if (frameBytes > 0)
        server.client()->setOutgoingFrameSize(frameBytes);

    server.client()->sendTextMessage(pushFrameOfSize(kMaxPushFrameBytes));
    QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 1, scaledMs(10000));
    QVERIFY(frames.at(0).at(0).value<PushReading>().event);

    server.client()->sendTextMessage(pushFrameOfSize(kMaxPushFrameBytes + 1));
    QTRY_COMPARE_WITH_TIMEOUT(frames.count(), 2, scaledMs(10000));
    QCOMPARE(frames.at(1).at(0).value<PushReading>().skip, PushSkip::TooLarge);
    QCOMPARE(channel.oversizeFrames(), 1);
    QCOMPARE(channel.skippedFrames(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(waits.count(), 1, scaledMs(10000));
    QVERIFY(!channel.isConnected());

    tickAt(channel, channel.nextTry());
    QTRY_VERIFY_WITH_TIMEOUT(channel.isConnected(), scaledMs(10000));
}

// A thousand events from the other side of the Earth, sent at once, are all read, in order.
void TestPushChannel::floodOfFarEvents()
{
    PushServer server;
    PushChannel channel;
    QSignalSpy frames(&channel, &PushChannel::frameRead);
    channel.start(server.url());
    QTRY_VERIFY_WITH_TIMEOUT(channel.isConnected(), scaledMs(10000));
    QTRY_VERIFY(server.client());

    constexpr int kFlood = 1000;
    for (int i = 0; i < kFlood; ++i)
        server.client()->sendTextMessage(
            pushFrame(QStringLiteral("20261214_%1").arg(i, 7, 10, QLatin1Char('0')), -33.4, -70.6));
    QTRY_COMPARE_WITH_TIMEOUT(frames.count(), kFlood, scaledMs(60000));
    for (int i = 0; i < kFlood; ++i) {
        const PushReading reading = frames.at(i).at(0).value<PushReading>();
        QVERIFY2(reading.event, qPrintable(reading.why));
        QCOMPARE(reading.event->unid,
                 QStringLiteral("20261214_%1").arg(i, 7, 10, QLatin1Char('0')));
    }
    QCOMPARE(channel.skippedFrames(), 0);
    QVERIFY(channel.isConnected());
}

QTEST_GUILESS_MAIN(TestPushChannel)
#include "tst_pushchannel.moc"
