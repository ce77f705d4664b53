#include "maps/eventvalues.h"

#include <QTest>

class TestEventValues : public QObject
{
    Q_OBJECT

private slots:
    void values_data();
    void values();
};

void TestEventValues::values_data()
{
    // The event as the reader left it, then the values the maps show.
    QTest::addColumn<QString>("eventPlace");
    QTest::addColumn<QString>("eventTime");
    QTest::addColumn<QString>("magnitudeType");
    QTest::addColumn<QString>("magnitudeText");
    QTest::addColumn<QString>("eventDepth");
    QTest::addColumn<QString>("latitudeText");
    QTest::addColumn<QString>("longitudeText");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("magnitude");
    QTest::addColumn<QString>("depth");
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<QString>("id");

    QTest::newRow("INGV event") << "3 km NE Norcia (PG)"
                                << "24/05/2016 10.40.17"
                                << "ML"
                                << "2.3"
                                << "9.2"
                                << "42.6775"
                                << "13.2575"
                                << "3 km NE Norcia"
                                << "24/05/2016 10.40.17"
                                << "ML 2.3"
                                << "9.2"
                                << "42.6775"
                                << "13.2575"
                                << "24/05/2016 10.40.17-ML 2.3";
    QTest::newRow("place cut as the list cuts it")
        << "Costa Marchigiana Anconetana Settentrionale (AN)"
        << "24/05/2016 10.40.17"
        << "ML"
        << "2.3"
        << "9.2"
        << "42.6775"
        << "13.2575"
        << "Costa Marchigiana Anconetana Sette"
        << "24/05/2016 10.40.17"
        << "ML 2.3"
        << "9.2"
        << "42.6775"
        << "13.2575"
        << "24/05/2016 10.40.17-ML 2.3";
    QTest::newRow("degree and hemisphere dropped") << "Visso"
                                                   << "26/10/2016 19.18.05"
                                                   << "Mw"
                                                   << "5.9"
                                                   << "9.0"
                                                   << "42.9087° N"
                                                   << "13.1288° E"
                                                   << "Visso"
                                                   << "26/10/2016 19.18.05"
                                                   << "Mw 5.9"
                                                   << "9.0"
                                                   << "42.9087"
                                                   << "13.1288"
                                                   << "26/10/2016 19.18.05-Mw 5.9";
    QTest::newRow("every N and every degree sign") << "X"
                                                   << "d"
                                                   << "ML"
                                                   << "1.0"
                                                   << "5"
                                                   << "N42.5°N° "
                                                   << "E 13.5°E"
                                                   << "X"
                                                   << "d"
                                                   << "ML 1.0"
                                                   << "5"
                                                   << "42.5"
                                                   << "13.5"
                                                   << "d-ML 1.0";
    QTest::newRow("minus sign kept") << "Isole Sandwich"
                                     << "01/01/2020 00.00.00"
                                     << "Mb"
                                     << "5.1"
                                     << "33.0"
                                     << "-57.3°"
                                     << "-26.4°"
                                     << "Isole Sandwich"
                                     << "01/01/2020 00.00.00"
                                     << "Mb 5.1"
                                     << "33.0"
                                     << "-57.3"
                                     << "-26.4"
                                     << "01/01/2020 00.00.00-Mb 5.1";
    QTest::newRow("inner spaces kept") << " Città di  Castello "
                                       << "02/02/2020 02.02.02"
                                       << " ML"
                                       << " 2.0 "
                                       << " 1 "
                                       << " 43.4 "
                                       << " 12.2 "
                                       << "Città di  Castello"
                                       << "02/02/2020 02.02.02"
                                       << "ML  2.0"
                                       << "1"
                                       << "43.4"
                                       << "12.2"
                                       << "02/02/2020 02.02.02-ML  2.0";
    QTest::newRow("empty fields") << ""
                                  << ""
                                  << ""
                                  << ""
                                  << ""
                                  << ""
                                  << ""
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
    QFETCH(QString, eventPlace);
    QFETCH(QString, eventTime);
    QFETCH(QString, magnitudeType);
    QFETCH(QString, magnitudeText);
    QFETCH(QString, eventDepth);
    QFETCH(QString, latitudeText);
    QFETCH(QString, longitudeText);
    QFETCH(QString, place);
    QFETCH(QString, date);
    QFETCH(QString, magnitude);
    QFETCH(QString, depth);
    QFETCH(QString, latitude);
    QFETCH(QString, longitude);
    QFETCH(QString, id);

    Event read;
    read.place = eventPlace;
    read.localTimeText = eventTime;
    read.magnitudeType = magnitudeType;
    read.magnitudeText = magnitudeText;
    read.depthText = eventDepth;
    read.latitudeText = latitudeText;
    read.longitudeText = longitudeText;
    const EventValues event = eventValues(read);
    QCOMPARE(event.place, place);
    QCOMPARE(event.date, date);
    QCOMPARE(event.magnitude, magnitude);
    QCOMPARE(event.depth, depth);
    QCOMPARE(event.latitude, latitude);
    QCOMPARE(event.longitude, longitude);
    QCOMPARE(event.placemarkId(), id);
}

QTEST_APPLESS_MAIN(TestEventValues)
#include "tst_eventvalues.moc"
