#include "feed/localtime.h"

#include <QTest>
#include <QTimeZone>

#include <ctime>

class TestLocalTime : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void utcToLocal_data();
    void utcToLocal();
    void manyTimesAsOne_data();
    void manyTimesAsOne();
};

void TestLocalTime::initTestCase()
{
    qputenv("TZ", "Europe/Rome");
    tzset();
    QVERIFY2(QTimeZone("Europe/Rome").isValid(), "the time-zone data for Europe/Rome is missing");
}

void TestLocalTime::utcToLocal_data()
{
    QTest::addColumn<QDate>("utcDate");
    QTest::addColumn<QTime>("utcTime");
    QTest::addColumn<QDate>("localDate");
    QTest::addColumn<QTime>("localTime");

    QTest::newRow("summer time") << QDate(2016, 5, 24) << QTime(8, 40, 17) << QDate(2016, 5, 24)
                                 << QTime(10, 40, 17);
    QTest::newRow("winter time") << QDate(2016, 1, 24) << QTime(8, 40, 17) << QDate(2016, 1, 24)
                                 << QTime(9, 40, 17);
    QTest::newRow("into the next year")
        << QDate(2016, 12, 31) << QTime(23, 30) << QDate(2017, 1, 1) << QTime(0, 30);
    QTest::newRow("into 29 February")
        << QDate(2016, 2, 28) << QTime(23, 0) << QDate(2016, 2, 29) << QTime(0, 0);
    QTest::newRow("fraction dropped")
        << QDate(2016, 5, 24) << QTime(8, 40, 17, 999) << QDate(2016, 5, 24) << QTime(10, 40, 17);

    // Summer time starts at 01:00 UTC on the last Sunday of March and ends at 01:00 UTC on the
    // last Sunday of October.
    QTest::newRow("before the spring change")
        << QDate(2016, 3, 27) << QTime(0, 59, 59) << QDate(2016, 3, 27) << QTime(1, 59, 59);
    QTest::newRow("at the spring change")
        << QDate(2016, 3, 27) << QTime(1, 0) << QDate(2016, 3, 27) << QTime(3, 0);
    QTest::newRow("before the autumn change")
        << QDate(2016, 10, 30) << QTime(0, 59, 59) << QDate(2016, 10, 30) << QTime(2, 59, 59);
    QTest::newRow("at the autumn change")
        << QDate(2016, 10, 30) << QTime(1, 0) << QDate(2016, 10, 30) << QTime(2, 0);
}

void TestLocalTime::utcToLocal()
{
    QFETCH(QDate, utcDate);
    QFETCH(QTime, utcTime);
    QFETCH(QDate, localDate);
    QFETCH(QTime, localTime);

    const QDateTime local = UtcToLocal(utcDate, utcTime);
    QCOMPARE(local.date(), localDate);
    QCOMPARE(local.time(), localTime);
    const QTime wholeSecond(utcTime.hour(), utcTime.minute(), utcTime.second());
    QCOMPARE(local.toUTC(), QDateTime(utcDate, wholeSecond, Qt::UTC));
}

void TestLocalTime::manyTimesAsOne_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("first");

    const auto utc = [](int y, int m, int d, int h) {
        return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC);
    };
    QTest::newRow("Rome, spring change") << QByteArray("Europe/Rome") << utc(2016, 3, 25, 0);
    QTest::newRow("Rome, autumn change") << QByteArray("Europe/Rome") << utc(2016, 10, 28, 0);
    QTest::newRow("Lord Howe, half-hour change")
        << QByteArray("Australia/Lord_Howe") << utc(2016, 4, 1, 0);
    QTest::newRow("POSIX rule") << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3") << utc(2016, 3, 25, 0);
    QTest::newRow("UTC") << QByteArray("UTC") << utc(2016, 3, 25, 0);
}

void TestLocalTime::manyTimesAsOne()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, first);

    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", zone);
    tzset();
    // Every 7 minutes and 13 seconds over five days, forwards and back, as a batch converts
    // them: each as UtcToLocal() alone gives it.
    LocalTimes batch;
    const int steps = 5 * 24 * 3600 / 433;
    for (int i = -steps; i <= steps; ++i) {
        const QDateTime utc = first.addSecs(qint64(433) * (i < 0 ? -i : i) + (i < 0 ? 17 : 0));
        const QDateTime alone = UtcToLocal(utc.date(), utc.time());
        const QDateTime wall(alone.date(), alone.time(), Qt::UTC);
        QCOMPARE(batch.wallClockSeconds(utc), wall.toSecsSinceEpoch());
    }
    qputenv("TZ", saved);
    tzset();
}

QTEST_GUILESS_MAIN(TestLocalTime)
#include "tst_localtime.moc"
