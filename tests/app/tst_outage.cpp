#include "common/clock.h"
#include "fdsnreplies.h"
#include "feed/refreshcycle.h"
#include "showntext.h"
#include "testtime.h"
#include "windowfixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

// The window while the service is down: tries closer together, one notification once the data
// have gone stale, the stale marks, and the line in the history when data come back. Time is
// the monitor's clock, moved one second per tick.
class TestOutage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_fx.isValid()); }
    void init() { m_fx.init(); }
    void cleanup();

    void outageGoesStaleAndComesBack_data();
    void outageGoesStaleAndComesBack();

private:
    // One second later, one tick; a refresh it starts is run to its end. True when it started one.
    bool tick();

    WindowFixture m_fx;
    QDateTime m_now;
};

void TestOutage::cleanup()
{
    m_fx.cleanup();
    Clock::setClock({});
}

bool TestOutage::tick()
{
    m_now = m_now.addSecs(1);
    QSignalSpy ended(m_fx.window.get(), &MainWindow::refreshEnded);
    m_fx.window->onTimer1Tick();
    if (!m_fx.window->cycle()->isRefreshing())
        return false;
    return ended.wait(scaledMs(10000));
}

void TestOutage::outageGoesStaleAndComesBack_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<bool>("notifications");
    QTest::addColumn<int>("staleAfter");        // seconds from the last data
    QTest::addColumn<QList<int>>("tries");      // seconds from the last data to each try
    QTest::addColumn<QStringList>("countdown"); // the countdown box one tick after each try
    QTest::addColumn<QString>("notice");

    // Three intervals of 360 s are longer than 15 minutes.
    QTest::newRow("default interval")
        << "360" << true << 1080 << QList<int>{360, 391, 452, 573, 814}
        << QStringList{"29", "59", "119", "239", "359"}
        << "Nessun dato dal servizio da 18 minuti: connessione rifiutata da 127.0.0.1";
    const QList<int> everyTwoMinutes{120, 151, 212, 333, 454, 575, 696, 817, 938};
    const QStringList upToTwoMinutes{"29", "59", "119", "119", "119", "119", "119", "119", "119"};
    QTest::newRow("two minutes")
        << "120" << true << 900 << everyTwoMinutes << upToTwoMinutes
        << "Nessun dato dal servizio da 15 minuti: connessione rifiutata da 127.0.0.1";
    // Notifications turned off: the marks and the history still say it.
    QTest::newRow("notifications off")
        << "120" << false << 900 << everyTwoMinutes << upToTwoMinutes
        << "Nessun dato dal servizio da 15 minuti: connessione rifiutata da 127.0.0.1";
}

void TestOutage::outageGoesStaleAndComesBack()
{
    QFETCH(QString, interval);
    QFETCH(bool, notifications);
    QFETCH(int, staleAfter);
    QFETCH(QList<int>, tries);
    QFETCH(QStringList, countdown);
    QFETCH(QString, notice);

    // 14:00 in Rome.
    m_now = QDateTime(QDate(2026, 12, 13), QTime(13, 0), Qt::UTC);
    Clock::setClock([this] { return m_now; });
    m_fx.store(QStringLiteral("Cdow"), interval);
    m_fx.store(QStringLiteral("Notifiche"), notifications ? "1" : "0");
    m_fx.server->enqueueBody(fdsnreplies::threeEvents());
    m_fx.makeWindow();
    auto *list = m_fx.child<QListView>("List1");
    auto *stamp = m_fx.child<QLabel>("Label2_1");
    const QColor rowInk = list->palette().color(QPalette::Text);
    const QColor stampInk = stamp->palette().color(QPalette::WindowText);

    QVERIFY(tick());
    QCOMPARE(m_fx.rows().size(), 3);
    const QDateTime lastData = m_now;
    const QString stampText = stamp->text();

    // The service goes away: the tries come closer together, and the data go stale once.
    m_fx.server->stop();
    auto *secondsLeft = m_fx.child<QLineEdit>("Text2");
    QList<int> triedAt;
    QStringList shown;
    bool tried = false;
    for (int second = 1; second <= staleAfter + 60; ++second) {
        const bool triedBefore = tried;
        tried = tick();
        if (tried)
            triedAt << int(lastData.secsTo(m_now));
        if (triedBefore)
            shown << secondsLeft->text();
        const bool stale = second >= staleAfter;
        QCOMPARE(m_fx.log.notifications.size(), stale && notifications ? 1 : 0);
        QCOMPARE(m_fx.history().count(notice), stale ? 1 : 0);
        QCOMPARE(stamp->toolTip().isEmpty(), !stale);
    }
    QCOMPARE(triedAt, tries);
    QCOMPARE(shown, countdown);
    if (notifications) {
        const Notification &sent = m_fx.log.notifications.first();
        QCOMPARE(sent.summary, notice);
        QVERIFY(sent.eventId.isEmpty());
        QCOMPARE(sent.body,
                 QStringLiteral("Ultimi dati ricevuti alle 14:00. Tremoria continua a riprovare."));
    }

    // The marks: the rows greyed and kept, the stamp in other colours, saying since when and
    // why.
    const QColor greyed = list->palette().color(QPalette::Text);
    QVERIFY(greyed != rowInk);
    QCOMPARE(greyed.red(), greyed.green());
    QCOMPARE(greyed.green(), greyed.blue());
    QVERIFY(greyed.lightness() > rowInk.lightness());
    QCOMPARE(m_fx.rows().size(), 3);
    QCOMPARE(stamp->text(), stampText);
    QVERIFY(stamp->palette().color(QPalette::WindowText) != stampInk);
    QVERIFY(stamp->autoFillBackground());
    QCOMPARE(shownText(stamp->toolTip()),
             QStringLiteral("Nessun dato dalle 14:00: connessione rifiutata da 127.0.0.1"));

    // The service comes back on its port: the next try brings the data, the marks go, and the
    // history says so once.
    QVERIFY(m_fx.server->start(m_fx.server->port()));
    m_fx.server->enqueueBody(fdsnreplies::threeEvents());
    bool back = false;
    for (int second = 0; second <= interval.toInt() && !back; ++second)
        back = tick();
    QVERIFY(back);
    const QString backLine =
        QStringLiteral("Dati di nuovo disponibili dopo %1 minuti").arg(lastData.secsTo(m_now) / 60);
    QCOMPARE(m_fx.history().count(backLine), 1);
    QCOMPARE(list->palette().color(QPalette::Text), rowInk);
    QCOMPARE(stamp->palette().color(QPalette::WindowText), stampInk);
    QVERIFY(!stamp->autoFillBackground());
    QVERIFY(stamp->toolTip().isEmpty());
    QVERIFY(stamp->text() != stampText);
    QCOMPARE(m_fx.log.notifications.size(), notifications ? 1 : 0);
    QCOMPARE(m_fx.history().count(notice), 1);
}

QTEST_MAIN(TestOutage)
#include "tst_outage.moc"
