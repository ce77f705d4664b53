#include "app/refreshcycle.h"

#include <QTest>

// One tick of the countdown, from the countdown, the interval, the Stop box and whether a
// refresh still waits.
class TestRefreshCycle : public QObject
{
    Q_OBJECT
private slots:
    void tick_data();
    void tick();
};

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

QTEST_APPLESS_MAIN(TestRefreshCycle)
#include "tst_refreshcycle.moc"
