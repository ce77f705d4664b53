#include "feed/fdsnquery.h"

#include <QDate>
#include <QTest>
#include <QUrlQuery>

class TestFdsnQuery : public QObject
{
    Q_OBJECT

private slots:
    void queryPath_data();
    void queryPath();
    void queryUrl_data();
    void queryUrl();
    void thresholdStaysOneValue_data();
    void thresholdStaysOneValue();
    void unusableBase_data();
    void unusableBase();
    void eventPage_data();
    void eventPage();
    void plainService_data();
    void plainService();
    void dataCredit_data();
    void dataCredit();
};

void TestFdsnQuery::queryPath_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray prefix = "/fdsnws/event/1/query?starttime=";

    QTest::newRow("within the month")
        << QDate(2016, 5, 24) << "2.0" << prefix + "2016-05-04T00:00:00&format=text&minmag=2.0";
    QTest::newRow("into February, leap year")
        << QDate(2016, 3, 10) << "2.0" << prefix + "2016-02-19T00:00:00&format=text&minmag=2.0";
    QTest::newRow("into February")
        << QDate(2015, 3, 10) << "2.0" << prefix + "2015-02-18T00:00:00&format=text&minmag=2.0";
    QTest::newRow("into the previous year")
        << QDate(2017, 1, 5) << "2.0" << prefix + "2016-12-16T00:00:00&format=text&minmag=2.0";
    QTest::newRow("decimal comma")
        << QDate(2016, 5, 24) << "2,5" << prefix + "2016-05-04T00:00:00&format=text&minmag=2%2C5";
    QTest::newRow("parameter smuggled in")
        << QDate(2016, 5, 24) << "2.0&format=xml"
        << prefix + "2016-05-04T00:00:00&format=text&minmag=2.0%26format%3Dxml";
    QTest::newRow("space and hash")
        << QDate(2016, 5, 24) << "2 #" << prefix + "2016-05-04T00:00:00&format=text&minmag=2%20%23";
    QTest::newRow("empty threshold")
        << QDate(2016, 5, 24) << "" << prefix + "2016-05-04T00:00:00&format=text&minmag=";
}

void TestFdsnQuery::queryPath()
{
    QFETCH(QDate, today);
    QFETCH(QString, threshold);
    QFETCH(QByteArray, expected);

    QCOMPARE(fdsnQueryPath(today, threshold), expected);
}

void TestFdsnQuery::queryUrl_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray query = "/fdsnws/event/1/query?starttime=2016-05-04T00:00:00&format=text"
                             "&minmag=2%2C5";

    QTest::newRow("default service, over TLS")
        << kDefaultFdsnService << "https://webservices.ingv.it" + query;
    QTest::newRow("trailing slash") << "http://webservices.ingv.it/"
                                    << "http://webservices.ingv.it" + query;
    QTest::newRow("several trailing slashes") << "http://webservices.ingv.it///"
                                              << "http://webservices.ingv.it" + query;
    QTest::newRow("https, port and path prefix") << "https://mirror.example.org:8443/ingv/"
                                                 << "https://mirror.example.org:8443/ingv" + query;
    QTest::newRow("loopback") << "http://127.0.0.1:8080"
                              << "http://127.0.0.1:8080" + query;
}

void TestFdsnQuery::queryUrl()
{
    QFETCH(QString, base);
    QFETCH(QByteArray, expected);

    QString error = QStringLiteral("left from before");
    const QUrl url = fdsnQueryUrl(base, QDate(2016, 5, 24), QStringLiteral("2,5"), &error);
    QVERIFY(url.isValid());
    QCOMPARE(url.toEncoded(), expected);
    QCOMPARE(error, QString());
}

void TestFdsnQuery::thresholdStaysOneValue_data()
{
    QTest::addColumn<QString>("threshold");

    QTest::newRow("plain") << "2.0";
    QTest::newRow("decimal comma") << "2,5";
    QTest::newRow("parameter smuggled in") << "2.0&format=xml";
    QTest::newRow("fragment smuggled in") << "2.0#format=xml";
    QTest::newRow("plus and space") << "+2 .0";
    QTest::newRow("non-ASCII") << "2½";
}

void TestFdsnQuery::thresholdStaysOneValue()
{
    QFETCH(QString, threshold);

    const QUrl url =
        fdsnQueryUrl(QString::fromLatin1(kDefaultFdsnService), QDate(2016, 5, 24), threshold);
    QVERIFY(url.isValid());
    QVERIFY(!url.hasFragment());
    const QUrlQuery query(url);
    QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 3);
    QCOMPARE(query.allQueryItemValues(QStringLiteral("format")), QStringList{"text"});
    QCOMPARE(query.queryItemValue(QStringLiteral("starttime")), QString("2016-05-04T00:00:00"));
    QCOMPARE(query.queryItemValue(QStringLiteral("minmag"), QUrl::FullyDecoded), threshold);
}

void TestFdsnQuery::unusableBase_data()
{
    QTest::addColumn<QString>("base");

    QTest::newRow("empty") << "";
    QTest::newRow("no scheme") << "webservices.ingv.it";
    QTest::newRow("ftp") << "ftp://webservices.ingv.it";
    QTest::newRow("file") << "file:///tmp/ingv";
    QTest::newRow("scheme only") << "http://";
    QTest::newRow("no host") << "http:///fdsnws";
    QTest::newRow("with query") << "http://webservices.ingv.it?format=xml";
    QTest::newRow("with query after slash") << "http://webservices.ingv.it/?format=xml";
    QTest::newRow("with fragment") << "http://webservices.ingv.it/#top";
    QTest::newRow("bad port") << "http://webservices.ingv.it:http";
    QTest::newRow("with a user") << "https://someone@webservices.ingv.it";
    QTest::newRow("with a password") << "https://someone:secret@webservices.ingv.it";
}

void TestFdsnQuery::unusableBase()
{
    QFETCH(QString, base);

    QString error;
    const QUrl url = fdsnQueryUrl(base, QDate(2016, 5, 24), QStringLiteral("2.0"), &error);
    QVERIFY2(!url.isValid(), qPrintable(url.toString()));
    QVERIFY(!error.isEmpty());
}

void TestFdsnQuery::eventPage_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("eventId");
    QTest::addColumn<QString>("page"); // empty: none

    QTest::newRow("INGV") << "http://webservices.ingv.it"
                          << "33917801"
                          << "https://terremoti.ingv.it/event/33917801";
    QTest::newRow("INGV over https, upper case") << "https://WebServices.INGV.it"
                                                 << "1"
                                                 << "https://terremoti.ingv.it/event/1";
    QTest::newRow("an id that is no path") << "http://webservices.ingv.it"
                                           << "1/../x?y"
                                           << "https://terremoti.ingv.it/event/1%2F..%2Fx%3Fy";
    QTest::newRow("EMSC") << "https://www.seismicportal.eu"
                          << "20261213_0000042"
                          << "https://www.seismicportal.eu/eventdetails.html?unid=20261213_0000042";
    QTest::newRow("USGS") << "https://earthquake.usgs.gov"
                          << "us7000abcd"
                          << "https://earthquake.usgs.gov/earthquakes/eventpage/us7000abcd";
    QTest::newRow("a look-alike host") << "http://evilingv.it"
                                       << "1"
                                       << "";
    QTest::newRow("another service") << "http://127.0.0.1:8080"
                                     << "1"
                                     << "";
    QTest::newRow("a name that only ends like INGV's") << "http://notingv.it"
                                                       << "1"
                                                       << "";
    QTest::newRow("no id") << "http://webservices.ingv.it"
                           << ""
                           << "";
}

void TestFdsnQuery::eventPage()
{
    QFETCH(QString, service);
    QFETCH(QString, eventId);
    QFETCH(QString, page);
    QCOMPARE(eventPageUrl(service, eventId).toString(QUrl::FullyEncoded), page);
}

void TestFdsnQuery::plainService_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<bool>("plain");

    QTest::newRow("the default") << kDefaultFdsnService << false;
    QTest::newRow("INGV in the clear") << "http://webservices.ingv.it" << true;
    QTest::newRow("upper-case scheme") << "HTTP://example.org" << true;
    QTest::newRow("an address of a network") << "http://192.168.1.10:8080" << true;
    // Nothing crosses a network on loopback.
    QTest::newRow("loopback") << "http://127.0.0.1:8080" << false;
    QTest::newRow("loopback, another address") << "http://127.1.2.3" << false;
    QTest::newRow("IPv6 loopback") << "http://[::1]:8080" << false;
    QTest::newRow("localhost") << "http://localhost/fdsn" << false;
    QTest::newRow("a name that only begins like localhost") << "http://localhost.example" << true;
}

void TestFdsnQuery::plainService()
{
    QFETCH(QString, service);
    QFETCH(bool, plain);
    QCOMPARE(isPlainService(service), plain);
}

void TestFdsnQuery::dataCredit_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("credit");

    QTest::newRow("INGV, whose data ask for attribution") << "https://webservices.ingv.it"
                                                          << "Eventi: INGV, CC BY 4.0";
    QTest::newRow("EMSC") << "https://www.seismicportal.eu"
                          << "Eventi: EMSC";
    QTest::newRow("USGS") << "https://earthquake.usgs.gov"
                          << "Eventi: USGS, pubblico dominio";
    QTest::newRow("a look-alike host") << "http://evilingv.it"
                                       << "Eventi: evilingv.it";
    QTest::newRow("another service") << "http://127.0.0.1:8080"
                                     << "Eventi: 127.0.0.1";
    QTest::newRow("no address") << ""
                                << "";
}

void TestFdsnQuery::dataCredit()
{
    QFETCH(QString, service);
    QFETCH(QString, credit);
    QCOMPARE(::dataCredit(service), credit);
}

QTEST_GUILESS_MAIN(TestFdsnQuery)
#include "tst_fdsnquery.moc"
