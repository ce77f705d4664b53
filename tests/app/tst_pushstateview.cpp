#include "app/historybox.h"
#include "app/pushstateview.h"
#include "app/statushistory.h"
#include "common/clock.h"
#include "feed/pushchannel.h"
#include "testtime.h"

#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <ctime>
#include <memory>

namespace {

// 03:00 in Italy.
const QDateTime kStart(QDate(2026, 12, 14), QTime(2, 0), Qt::UTC);

// The colour at the middle of the state's mark, which the label paints in its left margin.
QColor markColour(QLabel *label)
{
    const QImage image = label->grab().toImage();
    return image.pixelColor(label->contentsMargins().left() / 2, image.height() / 2);
}

} // namespace

// The state of the real-time alerts' channel in the menu bar's corner and in the history,
// against a real channel and a WebSocket service on loopback, the time moved by hand.
class TestPushStateView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stateTexts_data();
    void stateTexts();
    void historyLines_data();
    void historyLines();
    void labelFollowsTheChannel();
    void oneHistoryLinePerOutage_data();
    void oneHistoryLinePerOutage();

private:
    // Starts the channel at the service's `path` and tells the view, as the window does; the
    // ticks are the test's.
    void startChannel(const QString &path = QString());
    // Moves the clock to `time` and ticks the channel.
    void tickAt(const QDateTime &time);
    // Listens on `m_port` (a fresh port the first time).
    bool listen();
    QStringList pushHistory() const;

    QDateTime m_now;
    quint16 m_port = 0;
    std::unique_ptr<QWebSocketServer> m_server;
    std::unique_ptr<QMainWindow> m_window;
    QLabel *m_caption = nullptr;
    HistoryBox *m_history = nullptr;
    StatusHistory *m_status = nullptr;
    PushChannel *m_channel = nullptr;
    PushStateView *m_view = nullptr;
};

void TestPushStateView::initTestCase()
{
    qputenv("TZ", "Europe/Rome");
    tzset();
}

void TestPushStateView::init()
{
    m_now = kStart;
    Clock::setClock([this] { return m_now; });
    m_port = 0;
    m_server =
        std::make_unique<QWebSocketServer>(QStringLiteral("push"), QWebSocketServer::NonSecureMode);
    QVERIFY(listen());
    m_window = std::make_unique<QMainWindow>();
    m_window->menuBar()->addMenu(QStringLiteral("Aiuto"));
    m_caption = new QLabel(m_window.get());
    m_history = new HistoryBox(m_window.get());
    m_status = new StatusHistory(m_caption, m_history, m_window.get());
    m_channel = new PushChannel(m_window.get());
    m_channel->setRandomSource([] { return 0.5; });
    m_view = new PushStateView(m_channel, m_window->menuBar(), m_status, m_window.get());
}

void TestPushStateView::cleanup()
{
    m_window.reset();
    m_server.reset();
    Clock::setClock({});
}

void TestPushStateView::startChannel(const QString &path)
{
    m_channel->start(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(m_port).arg(path)));
    m_channel->timer()->stop();
    m_view->update();
}

void TestPushStateView::tickAt(const QDateTime &time)
{
    m_now = time;
    m_channel->tick();
}

bool TestPushStateView::listen()
{
    if (!m_server->listen(QHostAddress::LocalHost, m_port))
        return false;
    m_port = m_server->serverPort();
    return true;
}

QStringList TestPushStateView::pushHistory() const
{
    QStringList lines;
    for (int i = 0; i < m_history->count(); ++i) {
        if (m_history->itemText(i).contains(QStringLiteral("Tempo reale")))
            lines << m_history->itemText(i);
    }
    return lines;
}

void TestPushStateView::stateTexts_data()
{
    QTest::addColumn<PushState>("state");
    QTest::addColumn<QDateTime>("since"); // local time
    QTest::addColumn<QString>("text");

    const QDate today(2026, 12, 14);
    const QDateTime at1720(today, QTime(17, 20, 42));
    QTest::newRow("off") << PushState::Off << at1720 << "";
    QTest::newRow("opening") << PushState::Opening << at1720 << "Tempo reale: in collegamento";
    QTest::newRow("connected") << PushState::Connected << at1720 << "Tempo reale: collegato";
    QTest::newRow("not connected since today")
        << PushState::NotConnected << at1720 << "Tempo reale: non collegato dalle 17:20";
    QTest::newRow("not connected since yesterday")
        << PushState::NotConnected << QDateTime(today.addDays(-1), QTime(23, 55))
        << "Tempo reale: non collegato dal 13/12/2026 alle 23:55";
}

void TestPushStateView::stateTexts()
{
    QFETCH(PushState, state);
    QFETCH(QDateTime, since);
    QFETCH(QString, text);
    QCOMPARE(pushStateText(state, since, QDate(2026, 12, 14)), text);
}

void TestPushStateView::historyLines_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<bool>("wasConnected");
    QTest::addColumn<QString>("lost");
    QTest::addColumn<QString>("back");

    const QString dropped = QStringLiteral("Tempo reale: collegamento perso; Tremoria riprova da "
                                           "solo");
    const QString failed = QStringLiteral("Tempo reale: collegamento non riuscito; Tremoria "
                                          "riprova da solo");
    QTest::newRow("back at once") << qint64(0) << true << dropped
                                  << "Tempo reale: di nuovo collegato dopo 0 secondi";
    QTest::newRow("one second") << qint64(1) << true << dropped
                                << "Tempo reale: di nuovo collegato dopo 1 secondo";
    QTest::newRow("under a minute, to the second")
        << qint64(59) << true << dropped << "Tempo reale: di nuovo collegato dopo 59 secondi";
    QTest::newRow("a minute") << qint64(60) << true << dropped
                              << "Tempo reale: di nuovo collegato dopo 1 minuto";
    QTest::newRow("minutes, whole")
        << qint64(179) << true << dropped << "Tempo reale: di nuovo collegato dopo 2 minuti";
    QTest::newRow("hours") << qint64(3 * 3600 + 59) << true << dropped
                           << "Tempo reale: di nuovo collegato dopo 3 ore";
    QTest::newRow("never connected before")
        << qint64(300) << false << failed << "Tempo reale: collegato dopo 5 minuti di tentativi";
}

void TestPushStateView::historyLines()
{
    QFETCH(qint64, seconds);
    QFETCH(bool, wasConnected);
    QFETCH(QString, lost);
    QFETCH(QString, back);
    QCOMPARE(pushLostText(wasConnected), lost);
    QCOMPARE(pushBackText(seconds, wasConnected), back);
}

// Hidden while off; the state, its mark and its tooltip as the channel opens, connects, drops
// and stops; the label keeps the room its text needs in the menu bar.
void TestPushStateView::labelFollowsTheChannel()
{
    m_window->resize(800, 300);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QLabel *label = m_view->label();
    QCOMPARE(label->objectName(), QStringLiteral("TempoReale"));
    QCOMPARE(m_window->menuBar()->cornerWidget(Qt::TopRightCorner), label);
    QVERIFY(!label->isVisibleTo(m_window.get()));
    QCOMPARE(m_view->state(), PushState::Off);
    QCOMPARE(m_view->text(), QString());

    startChannel(QStringLiteral("/live"));
    const QUrl address = m_channel->address();
    QCOMPARE(m_view->state(), PushState::Opening);
    QVERIFY(label->isVisibleTo(m_window.get()));
    QCOMPARE(label->text(), QStringLiteral("Tempo reale: in collegamento"));

    QTRY_VERIFY_WITH_TIMEOUT(m_channel->isConnected(), scaledMs(10000));
    QCOMPARE(m_view->state(), PushState::Connected);
    QCOMPARE(label->text(), QStringLiteral("Tempo reale: collegato"));
    QCOMPARE(m_view->text(), label->text());
    QCOMPARE(label->toolTip(), QStringLiteral("Avvisi in tempo reale\nServizio: %1\nCollegato "
                                              "dalle 03:00")
                                   .arg(address.toString()));
    // Its text whole, beside the menus.
    QTRY_VERIFY_WITH_TIMEOUT(label->width() >= label->sizeHint().width(), scaledMs(5000));
    QVERIFY(
        label->geometry().left() >
        m_window->menuBar()->actionGeometry(m_window->menuBar()->actions().constFirst()).right());
    const QColor connected = markColour(label);
    QVERIFY2(connected.hue() >= 90 && connected.hue() <= 150 && connected.hsvSaturation() > 100,
             qPrintable(connected.name()));

    // Dropped at 03:20: not connected since then, with when it tries again.
    QTRY_VERIFY_WITH_TIMEOUT(m_server->hasPendingConnections(), scaledMs(10000));
    std::unique_ptr<QWebSocket> peer(m_server->nextPendingConnection());
    m_server->close();
    m_now = kStart.addSecs(20 * 60);
    QSignalSpy changes(m_channel, &PushChannel::connectedChanged);
    peer->abort();
    QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, scaledMs(10000));
    QCOMPARE(m_view->state(), PushState::NotConnected);
    QCOMPARE(label->text(), QStringLiteral("Tempo reale: non collegato dalle 03:20"));
    QCOMPARE(m_view->text(), label->text());
    QCOMPARE(label->toolTip(), QStringLiteral("Avvisi in tempo reale\nServizio: %1\nNon "
                                              "collegato dalle 03:20; nuovo tentativo alle "
                                              "03:20:01")
                                   .arg(address.toString()));
    QTRY_VERIFY_WITH_TIMEOUT(label->width() >= label->sizeHint().width(), scaledMs(5000));
    const QColor down = markColour(label);
    QVERIFY2(down.hue() >= 25 && down.hue() <= 50 && down.hsvSaturation() > 100,
             qPrintable(down.name()));

    // Stopped: hidden, and no line for the tray.
    m_channel->stop();
    m_view->update();
    QCOMPARE(m_view->state(), PushState::Off);
    QVERIFY(!label->isVisibleTo(m_window.get()));
    QCOMPARE(m_view->text(), QString());
}

void TestPushStateView::oneHistoryLinePerOutage_data()
{
    QTest::addColumn<bool>("connectFirst");
    QTest::addColumn<int>("failedTries"); // after the outage began
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("dropped, back at the first try")
        << true << 0
        << QStringList{"03:10:00 - Tempo reale: collegamento perso; Tremoria riprova da solo",
                       "03:10:01 - Tempo reale: di nuovo collegato dopo 1 secondo"};
    // Waits of 1, 2, 4, 8, 16, 32 and 64 s: back 127 s after the drop.
    QTest::newRow("dropped, back after six failed tries")
        << true << 6
        << QStringList{"03:10:00 - Tempo reale: collegamento perso; Tremoria riprova da solo",
                       "03:12:07 - Tempo reale: di nuovo collegato dopo 2 minuti"};
    // The first opening is the first try: waits of 1, 2 and 4 s after it.
    QTest::newRow("first opening fails")
        << false << 2
        << QStringList{"03:00:00 - Tempo reale: collegamento non riuscito; Tremoria riprova da "
                       "solo",
                       "03:00:07 - Tempo reale: collegato dopo 7 secondi di tentativi"};
}

// An outage gives one line when it starts and one when it ends, however many tries it takes;
// the label says since when all along.
void TestPushStateView::oneHistoryLinePerOutage()
{
    QFETCH(bool, connectFirst);
    QFETCH(int, failedTries);
    QFETCH(QStringList, lines);

    QSignalSpy changes(m_channel, &PushChannel::connectedChanged);
    QSignalSpy waits(m_channel, &PushChannel::retryScheduled);
    QDateTime outageStart = kStart;
    if (connectFirst) {
        startChannel();
        QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 1, scaledMs(10000));
        QTRY_VERIFY_WITH_TIMEOUT(m_server->hasPendingConnections(), scaledMs(10000));
        std::unique_ptr<QWebSocket> peer(m_server->nextPendingConnection());
        m_server->close();
        outageStart = kStart.addSecs(10 * 60);
        m_now = outageStart;
        peer->abort();
        QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 2, scaledMs(10000));
    } else {
        m_server->close();
        startChannel();
    }
    QTRY_COMPARE_WITH_TIMEOUT(waits.count(), 1, scaledMs(10000));
    const QString since = QStringLiteral("Tempo reale: non collegato dalle ") +
                          outageStart.toLocalTime().toString(QStringLiteral("HH:mm"));
    for (int i = 0; i < failedTries; ++i) {
        tickAt(m_channel->nextTry());
        QTRY_COMPARE_WITH_TIMEOUT(waits.count(), i + 2, scaledMs(10000));
        QCOMPARE(m_view->text(), since);
        QCOMPARE(pushHistory().size(), 1);
    }
    QVERIFY(listen());
    tickAt(m_channel->nextTry());
    QTRY_VERIFY_WITH_TIMEOUT(m_channel->isConnected(), scaledMs(10000));
    QCOMPARE(m_view->text(), QStringLiteral("Tempo reale: collegato"));
    QCOMPARE(pushHistory(), lines);
}

QTEST_MAIN(TestPushStateView)
#include "tst_pushstateview.moc"
