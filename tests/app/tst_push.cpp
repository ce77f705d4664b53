#include "alerts/pushwatch.h"
#include "fdsnreplies.h"
#include "feed/pushchannel.h"
#include "testtime.h"
#include "windowfixture.h"

#include "app/eventlistview.h"
#include "feed/refreshcycle.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QWebSocket>
#include <QWebSocketServer>

using fdsnreplies::eventLine;
using fdsnreplies::kHeader;

namespace {

// The quake: 04:00 in Italy on 14 December 2026, near Norcia, where the canned reply lines lie.
const QDateTime kOrigin(QDate(2026, 12, 14), QTime(3, 0, 0), QTimeZone::utc());
const QByteArray kQuakeLine = eventLine("2026-12-14T03:00:02.00", "3.5", "3 km NE Norcia (PG)");
const QByteArray kOlderLine = eventLine("2026-12-13T20:00:00.00", "2.1", "Visso (MC)");

// A create frame of the push service, of the quake as the centre sees it.
QString createFrame(const QString &unid, double magnitude = 3.4,
                    const QString &action = QStringLiteral("create"))
{
    const QJsonObject properties{{"unid", unid},
                                 {"time", kOrigin.toString(Qt::ISODateWithMs)},
                                 {"lastupdate", kOrigin.toString(Qt::ISODateWithMs)},
                                 {"lat", 42.70},
                                 {"lon", 13.25},
                                 {"depth", 10.0},
                                 {"mag", magnitude},
                                 {"magtype", "ml"},
                                 {"flynn_region", "CENTRAL ITALY"},
                                 {"auth", "INGV"},
                                 {"evtype", "ke"}};
    const QJsonObject feature{
        {"type", "Feature"},
        {"id", unid},
        {"geometry",
         QJsonObject{{"type", "Point"}, {"coordinates", QJsonArray{13.25, 42.70, -10.0}}}},
        {"properties", properties}};
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{"action", action}, {"data", feature}}).toJson());
}

} // namespace

// The push channel in the window: a loopback push service beside the loopback FDSN service.
class TestPush : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pushWhileTheListHasIt();
    void pushBeforeTheListHasIt();
    void listThatNeverHasIt();
    void providerWaitHoldsBackThePush();
    void stopHoldsTheList();

private:
    // The window, its first refresh done, listening to the push service.
    void start();
    void push(const QString &frame);
    // The clock `seconds` after the push, with the window's ticks up to then.
    void tickTo(qint64 seconds);
    // Waits for the refresh a push has started.
    bool refreshEnds(QSignalSpy &ended, int count);
    int speeches() const { return int(m_fx.log.pages.size() + m_fx.log.sounds.size()); }

    WindowFixture m_fx;
    QWebSocketServer m_server{QStringLiteral("push"), QWebSocketServer::NonSecureMode};
    QList<QWebSocket *> m_clients;
    qint64 m_ticked = 0;
};

void TestPush::initTestCase()
{
    QVERIFY(m_fx.isValid());
    QVERIFY(m_server.listen(QHostAddress::LocalHost));
    connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *client = m_server.nextPendingConnection())
            m_clients << client;
    });
}

void TestPush::init()
{
    m_fx.init();
    m_fx.store(QStringLiteral("Soglia"), QStringLiteral("2.0"));
    // The push comes 40 s after the origin.
    m_fx.setClock(kOrigin.addSecs(40));
    m_ticked = 0;
}

void TestPush::cleanup()
{
    m_fx.cleanup();
    qDeleteAll(m_clients);
    m_clients.clear();
}

void TestPush::start()
{
    m_fx.server->enqueueBody(kHeader + kOlderLine);
    m_fx.makeWindow();
    m_fx.refresh();
    QSignalSpy connected(m_fx.window->pushChannel(), &PushChannel::connectedChanged);
    m_fx.window->setPushService(QStringLiteral("ws://127.0.0.1:%1/").arg(m_server.serverPort()));
    QVERIFY(connected.wait(scaledMs(10000)));
    QVERIFY(m_fx.window->pushChannel()->isConnected());
}

void TestPush::push(const QString &frame)
{
    QSignalSpy read(m_fx.window->pushChannel(), &PushChannel::frameRead);
    for (QWebSocket *client : std::as_const(m_clients))
        client->sendTextMessage(frame);
    QVERIFY(read.wait(scaledMs(10000)));
}

void TestPush::tickTo(qint64 seconds)
{
    for (; m_ticked < seconds; ++m_ticked) {
        m_fx.setClock(kOrigin.addSecs(40 + m_ticked + 1));
        m_fx.window->onTimer1Tick();
    }
}

bool TestPush::refreshEnds(QSignalSpy &ended, int count)
{
    return QTest::qWaitFor([&] { return ended.size() >= count; }, scaledMs(10000)) &&
           !m_fx.window->cycle()->isRefreshing();
}

void TestPush::pushWhileTheListHasIt()
{
    start();
    QSignalSpy ended(m_fx.window.get(), &MainWindow::refreshEnded);
    const qsizetype asked = m_fx.server->targets().size();
    m_fx.server->enqueueBody(kHeader + kQuakeLine + kOlderLine);
    push(createFrame(QStringLiteral("a")));
    // Asked at once; announced once, with the list's words.
    QVERIFY(refreshEnds(ended, 1));
    QCOMPARE(m_fx.server->targets().size(), asked + 1);
    QCOMPARE(speeches(), 1);
    QCOMPARE(m_fx.log.notifications.size(), 1);
    QCOMPARE(m_fx.log.notifications.first().summary,
             QStringLiteral("M 3.5 \u00b7 3 km NE Norcia (PG)"));
    QVERIFY(m_fx.status().startsWith(QStringLiteral("Nuovo evento: M 3.5 3 km NE Norcia (PG)")));

    // An update of it, the same quake again: nothing more is asked or heard.
    push(createFrame(QStringLiteral("a"), 3.6, QStringLiteral("update")));
    push(createFrame(QStringLiteral("b")));
    tickTo(200);
    QCOMPARE(m_fx.server->targets().size(), asked + 1);
    QCOMPARE(speeches(), 1);
    QCOMPARE(m_fx.log.notifications.size(), 1);
}

void TestPush::pushBeforeTheListHasIt()
{
    start();
    QSignalSpy ended(m_fx.window.get(), &MainWindow::refreshEnded);
    m_fx.server->enqueueBody(kHeader + kOlderLine);
    push(createFrame(QStringLiteral("a")));
    QVERIFY(refreshEnds(ended, 1));
    // Not listed yet: told at once from the push, without a sound.
    QCOMPARE(m_fx.log.notifications.size(), 1);
    const Notification early = m_fx.log.notifications.first();
    QVERIFY(early.summary.startsWith(QStringLiteral("M 3.4 \u00b7 ")));
    QCOMPARE(early.body, QStringLiteral("Segnalato da 127.0.0.1, in attesa di 127.0.0.1"));
    QVERIFY(!early.tag.isEmpty());
    QCOMPARE(speeches(), 0);
    QCOMPARE(m_fx.status(), early.summary + QStringLiteral(" \u2014 ") + early.body);

    // Asked again 15 s later: listed now, announced once, replacing the early notification.
    m_fx.server->enqueueBody(kHeader + kQuakeLine + kOlderLine);
    tickTo(15);
    QVERIFY(refreshEnds(ended, 2));
    QCOMPARE(speeches(), 1);
    QCOMPARE(m_fx.log.notifications.size(), 2);
    QCOMPARE(m_fx.log.notifications.at(1).tag, early.tag);
    QCOMPARE(m_fx.log.notifications.at(1).summary,
             QStringLiteral("M 3.5 \u00b7 3 km NE Norcia (PG)"));
    QVERIFY(m_fx.history().contains(QStringLiteral(
        "Nuovo evento: M 3.5 3 km NE Norcia (PG) \u2014 127.0.0.1 15 s prima di 127.0.0.1")));
    tickTo(300);
    QCOMPARE(speeches(), 1);
    QCOMPARE(m_fx.log.notifications.size(), 2);
}

void TestPush::listThatNeverHasIt()
{
    start();
    QSignalSpy ended(m_fx.window.get(), &MainWindow::refreshEnded);
    const qsizetype before = m_fx.server->targets().size();
    for (int i = 0; i < 5; ++i)
        m_fx.server->enqueueBody(kHeader + kOlderLine);
    push(createFrame(QStringLiteral("a")));
    int asks = 0;
    for (const qint64 at : {0, 15, 30, 60, 120}) {
        tickTo(at);
        QVERIFY(refreshEnds(ended, ++asks));
    }
    tickTo(125);
    QCOMPARE(m_fx.server->targets().size(), before + 5);
    // Announced in full from the push, once, in place of the early notification.
    QCOMPARE(speeches(), 1);
    QCOMPARE(m_fx.log.notifications.size(), 2);
    QCOMPARE(m_fx.log.notifications.at(1).tag, m_fx.log.notifications.at(0).tag);
    QVERIFY(m_fx.log.notifications.at(1).summary.endsWith(QStringLiteral(", secondo 127.0.0.1")));
    QVERIFY(m_fx.status().startsWith(QStringLiteral("Nuovo evento: M 3.4 ")));

    // The list brings it at last: not announced again, its row marked as new.
    m_fx.server->enqueueBody(kHeader + kQuakeLine + kOlderLine);
    m_fx.refresh();
    QVERIFY(m_fx.child<EventListView>("List1")->isMarked(0));
    QCOMPARE(speeches(), 1);
    QCOMPARE(m_fx.log.notifications.size(), 2);
    QVERIFY(m_fx.history().last().startsWith(
        QStringLiteral("127.0.0.1 elenca ora il terremoto annunciato secondo 127.0.0.1: M 3.5")));
}

void TestPush::providerWaitHoldsBackThePush()
{
    start();
    FdsnTestServer::Reply busy{429, "Too Many Requests", "piano"};
    busy.retryAfter = "60";
    m_fx.server->enqueue(busy);
    m_fx.refresh();
    QSignalSpy ended(m_fx.window.get(), &MainWindow::refreshEnded);
    QVERIFY(m_fx.status().contains(QStringLiteral("prossima richiesta alle 04:01:40")));
    const qsizetype asked = m_fx.server->targets().size();

    // Neither a push nor "Aggiorna" asks before the minute is over; the countdown shows it.
    push(createFrame(QStringLiteral("a")));
    m_fx.child<QPushButton>("Command1")->click();
    QCOMPARE(
        m_fx.status(),
        QStringLiteral("Il servizio ha chiesto di attendere: prossima richiesta alle 04:01:40"));
    tickTo(30);
    QCOMPARE(m_fx.server->targets().size(), asked);
    QCOMPARE(m_fx.child<QLineEdit>("Text2")->text(), QStringLiteral("30"));
    // The push is told meanwhile, and asked for as soon as the wait is over.
    QCOMPARE(m_fx.log.notifications.size(), 1);
    m_fx.server->enqueueBody(kHeader + kQuakeLine + kOlderLine);
    tickTo(60);
    QVERIFY(refreshEnds(ended, 1));
    QCOMPARE(m_fx.server->targets().size(), asked + 1);
    QCOMPARE(speeches(), 1);
}

void TestPush::stopHoldsTheList()
{
    start();
    const qsizetype asked = m_fx.server->targets().size();
    m_fx.child<QCheckBox>("Check3")->setChecked(true);
    push(createFrame(QStringLiteral("a")));
    tickTo(200);
    QCOMPARE(m_fx.server->targets().size(), asked);
    QVERIFY(m_fx.log.notifications.isEmpty());
    QCOMPARE(speeches(), 0);
}

QTEST_MAIN(TestPush)
#include "tst_push.moc"
