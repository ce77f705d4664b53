#include "maps/eventvalues.h"

#include <QTest>

class TestEventValues : public QObject
{
    Q_OBJECT

private slots:
    void values_data();
    void values();
    void invalidLine_data();
    void invalidLine();
};

void TestEventValues::values_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("magnitude");
    QTest::addColumn<QString>("depth");
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<QString>("id");

    QTest::newRow("list line, padded columns")
        << "2.3|3 km NE Norcia                       |24/05/2016 10.40.17        |ML 2.3          "
           "|9.2           |42.6775     |13.2575"
        << "3 km NE Norcia"
        << "24/05/2016 10.40.17"
        << "ML 2.3"
        << "9.2"
        << "42.6775"
        << "13.2575"
        << "24/05/2016 10.40.17-ML 2.3";
    QTest::newRow("degree and hemisphere dropped")
        << "4.0|Visso|26/10/2016 19.18.05|Mw 5.9|9.0|42.9087° N|13.1288° E"
        << "Visso"
        << "26/10/2016 19.18.05"
        << "Mw 5.9"
        << "9.0"
        << "42.9087"
        << "13.1288"
        << "26/10/2016 19.18.05-Mw 5.9";
    QTest::newRow("every N and every degree sign") << "1.0|X|d|ML 1.0|5|N42.5°N° |E 13.5°E"
                                                   << "X"
                                                   << "d"
                                                   << "ML 1.0"
                                                   << "5"
                                                   << "42.5"
                                                   << "13.5"
                                                   << "d-ML 1.0";
    QTest::newRow("minus sign kept")
        << "5.1|Isole Sandwich|01/01/2020 00.00.00|Mb 5.1|33.0|-57.3°|-26.4°"
        << "Isole Sandwich"
        << "01/01/2020 00.00.00"
        << "Mb 5.1"
        << "33.0"
        << "-57.3"
        << "-26.4"
        << "01/01/2020 00.00.00-Mb 5.1";
    QTest::newRow("inner spaces kept")
        << "2.0| Città di  Castello |  02/02/2020 02.02.02 | ML  2.0 | 1 | 43.4 | 12.2 "
        << "Città di  Castello"
        << "02/02/2020 02.02.02"
        << "ML  2.0"
        << "1"
        << "43.4"
        << "12.2"
        << "02/02/2020 02.02.02-ML  2.0";
    QTest::newRow("empty fields") << "||||||"
                                  << ""
                                  << ""
                                  << ""
                                  << ""
                                  << ""
                                  << ""
                                  << "-";
}

void TestEventValues::values()
{
    QFETCH(QString, line);
    QFETCH(QString, place);
    QFETCH(QString, date);
    QFETCH(QString, magnitude);
    QFETCH(QString, depth);
    QFETCH(QString, latitude);
    QFETCH(QString, longitude);
    QFETCH(QString, id);

    QString error;
    const std::optional<EventValues> event = eventValues(line, &error);
    QVERIFY2(event, qPrintable(error));
    QCOMPARE(event->place, place);
    QCOMPARE(event->date, date);
    QCOMPARE(event->magnitude, magnitude);
    QCOMPARE(event->depth, depth);
    QCOMPARE(event->latitude, latitude);
    QCOMPARE(event->longitude, longitude);
    QCOMPARE(event->placemarkId(), id);
}

void TestEventValues::invalidLine_data()
{
    QTest::addColumn<QString>("line");

    QTest::newRow("empty") << "";
    QTest::newRow("no separator") << "2.3 Norcia 24/05/2016";
    QTest::newRow("six fields") << "2.3|Norcia|24/05/2016 10.40.17|ML 2.3|9.2|42.6775";
}

void TestEventValues::invalidLine()
{
    QFETCH(QString, line);

    QString error;
    QVERIFY(!eventValues(line, &error));
    QVERIFY(!error.isEmpty());
}

QTEST_APPLESS_MAIN(TestEventValues)
#include "tst_eventvalues.moc"
