#include "common/clock.h"
#include "fdsnreplies.h"
#include "fdsntestserver.h"
#include "feed/refreshcycle.h"
#include "testtime.h"

#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTest>

// One tick of the countdown, from the countdown, the interval, the Stop box and whether a
// refresh still waits; the wait before a try again after failures; the cycle against a service
// that goes away and comes back.
class TestRefreshCycle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void tick_data();
    void tick();
    void retryDelay_data();
    void retryDelay();
    void failuresBringTheNextTryCloser();
    void providerWaitWins();
    void staleAfterFifteenMinutesOfFailures();
};

void TestRefreshCycle::initTestCase()
{
    // The loopback server must be reached directly whatever proxy the environment names.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void TestRefreshCycle::cleanup()
{
    Clock::setClock({});
}

void TestRefreshCycle::tick_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("refresh");
    QTest::addColumn<QString>("newTag");
    QTest::addColumn<QString>("shown"); // empty: the box keeps its text
    QTest::addColumn<bool>("failed");

    QTest::newRow("first tick refreshes") << "0"
                                          << "360" << false << false << true << "359"
                                          << "359" << false;
    QTest::newRow("counting down") << "250"
                                   << "120" << false << false << false << "249"
                                   << "249" << false;
    QTest::newRow("last second") << "1"
                                 << "360" << false << false << false << "0"
                                 << "0" << false;
    QTest::newRow("stopped") << "0"
                             << "360" << true << false << false << "0"
                             << "" << false;
    QTest::newRow("stopped mid-count") << "42"
                                       << "360" << true << true << false << "42"
                                       << "" << false;
    // A refresh due while one still waits is not lost: the countdown stays at 0.
    QTest::newRow("due while one waits") << "0"
                                         << "360" << false << true << false << "0"
                                         << "" << true;
    QTest::newRow("counting while one waits") << "7"
                                              << "360" << false << true << false << "6"
                                              << "6" << false;
    QTest::newRow("tag not a number") << "abc"
                                      << "360" << false << false << false << "abc"
                                      << "" << true;
    // The interval is loaded and refreshed with; lowering it then fails, at every tick.
    QTest::newRow("interval not a number") << "0"
                                           << "abc" << false << false << true << "abc"
                                           << "" << true;
    QTest::newRow("seven digits stay whole") << "1234567"
                                             << "360" << false << false << false << "1234566"
                                             << "1234566" << false;
    QTest::newRow("ten digits stay whole") << "0"
                                           << "9876543210" << false << false << true << "9876543209"
                                           << "9876543209" << false;
    QTest::newRow("a fraction stays") << "1.5"
                                      << "360" << false << false << false << "0.5"
                                      << "0.5" << false;
}

void TestRefreshCycle::tick()
{
    QFETCH(QString, tag);
    QFETCH(QString, interval);
    QFETCH(bool, stopped);
    QFETCH(bool, busy);
    QFETCH(bool, refresh);
    QFETCH(QString, newTag);
    QFETCH(QString, shown);
    QFETCH(bool, failed);

    const CountdownTick step = countdownTick(tag, interval, stopped, busy);
    QCOMPARE(step.refresh, refresh);
    QCOMPARE(step.tag, newTag);
    QCOMPARE(step.shown, shown);
    QCOMPARE(step.failed, failed);
}

void TestRefreshCycle::retryDelay_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<double>("interval");
    QTest::addColumn<qint64>("retryAfter"); // -1: the provider sent none
    QTest::addColumn<double>("seconds");

    QTest::newRow("nothing failed") << 0 << 360.0 << qint64(-1) << 360.0;
    QTest::newRow("first failure") << 1 << 360.0 << qint64(-1) << 30.0;
    QTest::newRow("second") << 2 << 360.0 << qint64(-1) << 60.0;
    QTest::newRow("third") << 3 << 360.0 << qint64(-1) << 120.0;
    QTest::newRow("fourth") << 4 << 360.0 << qint64(-1) << 240.0;
    QTest::newRow("fifth reaches the interval") << 5 << 360.0 << qint64(-1) << 360.0;
    QTest::newRow("and stays there") << 40 << 360.0 << qint64(-1) << 360.0;
    QTest::newRow("interval shorter than 30 s") << 1 << 2.0 << qint64(-1) << 2.0;
    QTest::newRow("interval between two steps") << 3 << 90.0 << qint64(-1) << 90.0;
    QTest::newRow("long interval keeps doubling") << 8 << 86400.0 << qint64(-1) << 3840.0;
    QTest::newRow("thousands of failures, huge interval")
        << 5000 << 9876543210.0 << qint64(-1) << 9876543210.0;
    QTest::newRow("provider's wait wins") << 1 << 360.0 << qint64(90) << 90.0;
    QTest::newRow("provider's wait beyond the interval") << 4 << 360.0 << qint64(900) << 900.0;
    QTest::newRow("provider's wait at once") << 3 << 360.0 << qint64(0) << 10.0;
    QTest::newRow("provider's wait of a day") << 1 << 360.0 << qint64(86400) << 3600.0;
    QTest::newRow("provider's wait past any number")
        << 1 << 360.0 << std::numeric_limits<qint64>::max() << 3600.0;
}

void TestRefreshCycle::retryDelay()
{
    QFETCH(int, failures);
    QFETCH(double, interval);
    QFETCH(qint64, retryAfter);
    QFETCH(double, seconds);

    const std::optional<qint64> providerWait =
        retryAfter < 0 ? std::nullopt : std::optional<qint64>(retryAfter);
    QCOMPARE(::retryDelay(failures, interval, providerWait), seconds);
}

namespace {

// Runs one "Aggiorna" of `cycle` to its end.
bool refreshToTheEnd(RefreshCycle &cycle)
{
    QSignalSpy ended(&cycle, &RefreshCycle::refreshEnded);
    return cycle.refreshNow() && ended.wait(scaledMs(10000));
}

} // namespace

void TestRefreshCycle::failuresBringTheNextTryCloser()
{
    FdsnTestServer server;
    QVERIFY(server.start());
    server.enqueueBody(fdsnreplies::threeEvents());
    RefreshCycle cycle(nullptr);
    cycle.setService(server.baseUrl().toString());
    QVERIFY(refreshToTheEnd(cycle));
    QCOMPARE(cycle.tag(), QStringLiteral("360"));

    // The service goes away: each refused connection doubles the wait, from 30 s.
    server.stop();
    for (const char *wait : {"30", "60", "120"}) {
        QVERIFY(refreshToTheEnd(cycle));
        QCOMPARE(cycle.tag(), QString::fromLatin1(wait));
        QCOMPARE(cycle.watch().reason(), QStringLiteral("connessione rifiutata da 127.0.0.1"));
    }
    // The countdown runs to the sooner try and makes it.
    QSignalSpy ended(&cycle, &RefreshCycle::refreshEnded);
    for (int tick = 0; tick < 120; ++tick)
        QVERIFY(!cycle.tick(false).refresh);
    QVERIFY(cycle.tick(false).refresh);
    QVERIFY(ended.wait(scaledMs(10000)));
    QCOMPARE(cycle.tag(), QStringLiteral("240"));

    // It comes back on the same port: the interval is back, and the next failure starts again
    // from 30 s.
    QVERIFY(server.start(server.port()));
    QVERIFY(refreshToTheEnd(cycle));
    QCOMPARE(cycle.hiddenList(1).size(), 3);
    QCOMPARE(cycle.watch().failuresInRow(), 0);
    QCOMPARE(cycle.tag(), QStringLiteral("360"));
    server.enqueue({500, "Internal Server Error", "boom"});
    QVERIFY(refreshToTheEnd(cycle));
    QCOMPARE(cycle.tag(), QStringLiteral("30"));
    QCOMPARE(cycle.watch().reason(),
             QStringLiteral("errore interno del server 127.0.0.1 (HTTP 500)"));
}

void TestRefreshCycle::providerWaitWins()
{
    FdsnTestServer server;
    QVERIFY(server.start());
    QDateTime now(QDate(2026, 12, 13), QTime(14, 0), Qt::UTC);
    Clock::setClock([&now] { return now; });
    FdsnTestServer::Reply busy{503, "Service Unavailable", "Riprovare"};
    busy.retryAfter = "300";
    server.enqueue(busy);
    busy.retryAfter = "Sun, 13 Dec 2026 14:20:00 GMT";
    server.enqueue(busy);
    busy.retryAfter = "0";
    server.enqueue(busy);
    server.enqueue({200, "OK", "<html>manutenzione</html>"});
    server.enqueueBody(fdsnreplies::threeEvents());
    RefreshCycle cycle(nullptr);
    cycle.setService(server.baseUrl().toString());
    QSignalSpy status(&cycle, &RefreshCycle::status);

    QVERIFY(refreshToTheEnd(cycle));
    QCOMPARE(cycle.tag(), QStringLiteral("300"));
    QCOMPARE(cycle.watch().reason(),
             QStringLiteral("servizio non disponibile su 127.0.0.1 (HTTP 503)"));
    QVERIFY(status.last().at(0).toString().endsWith(
        QStringLiteral("il servizio chiede di attendere: prossima richiesta alle ") +
        now.toLocalTime().addSecs(300).toString(QStringLiteral("HH:mm:ss"))));
    // No request before the provider's time, whoever asks: "Aggiorna", or a countdown that ran
    // faster than the clock (it counts down the seconds still missing).
    QCOMPARE(cycle.askNotBefore(), now.addSecs(300));
    now = now.addSecs(297);
    QVERIFY(!cycle.refreshNow());
    cycle.setTag(QStringLiteral("0"));
    const CountdownTick early = cycle.tick(false);
    QVERIFY(!early.refresh);
    QCOMPARE(early.shown, QStringLiteral("3"));
    QVERIFY(!cycle.isRefreshing());
    now = now.addSecs(3);
    QVERIFY(!cycle.askNotBefore().isValid());

    // A date fifteen minutes ahead: beyond the interval, and still the provider's.
    QVERIFY(refreshToTheEnd(cycle));
    QCOMPARE(cycle.tag(), QStringLiteral("900"));
    now = now.addSecs(900);
    QVERIFY(refreshToTheEnd(cycle));
    QCOMPARE(cycle.tag(), QStringLiteral("10"));
    now = now.addSecs(10);
    // A reply that is no FDSN list, fourth failure in a row.
    QVERIFY(refreshToTheEnd(cycle));
    QCOMPARE(cycle.tag(), QStringLiteral("240"));
    QCOMPARE(
        cycle.watch().reason(),
        QStringLiteral("dati errati da 127.0.0.1: la risposta non è un elenco di eventi FDSN"));
    QVERIFY(refreshToTheEnd(cycle));
    QCOMPARE(cycle.tag(), QStringLiteral("360"));
    QCOMPARE(cycle.watch().failuresInRow(), 0);
    QVERIFY(cycle.watch().reason().isEmpty());
}

void TestRefreshCycle::staleAfterFifteenMinutesOfFailures()
{
    FdsnTestServer server;
    QVERIFY(server.start());
    server.enqueueBody(fdsnreplies::threeEvents());
    QDateTime now(QDate(2026, 12, 13), QTime(14, 0), Qt::UTC);
    Clock::setClock([&now] { return now; });
    RefreshCycle cycle(nullptr);
    cycle.setService(server.baseUrl().toString());
    cycle.setRefreshInterval(QStringLiteral("120"));
    cycle.setTag(QStringLiteral("100000"));
    QSignalSpy stale(&cycle, &RefreshCycle::dataStale);
    QSignalSpy back(&cycle, &RefreshCycle::dataBack);

    // Fifteen minutes from the start count when nothing has come yet, and only with a
    // failure: a countdown left to run is no outage.
    now = now.addSecs(3600);
    cycle.tick(false);
    QCOMPARE(stale.size(), 0);
    server.stop();
    QVERIFY(refreshToTheEnd(cycle));
    cycle.tick(false);
    QCOMPARE(stale.size(), 1);
    QVERIFY(cycle.watch().isStale());
    now = now.addSecs(600);
    cycle.tick(false);
    QCOMPARE(stale.size(), 1);

    // Data again: said with the time since the start; a new outage is stale again after
    // fifteen minutes from these data, not before.
    QVERIFY(server.start(server.port()));
    QVERIFY(refreshToTheEnd(cycle));
    QCOMPARE(back.size(), 1);
    QCOMPARE(back.at(0).at(0).toLongLong(), 4200);
    QCOMPARE(back.at(0).at(1).toBool(), false);
    QVERIFY(!cycle.watch().isStale());
    server.stop();
    QVERIFY(refreshToTheEnd(cycle));
    now = now.addSecs(899);
    cycle.tick(false);
    QCOMPARE(stale.size(), 1);
    now = now.addSecs(1);
    cycle.tick(false);
    QCOMPARE(stale.size(), 2);
}

QTEST_GUILESS_MAIN(TestRefreshCycle)
#include "tst_refreshcycle.moc"
