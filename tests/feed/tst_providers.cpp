#include "feed/fdsnquery.h"
#include "feed/providers.h"

#include <QDate>
#include <QTest>

#include <algorithm>

// The services offered by name: each address is its own provider's, can be asked, and gets the
// provider's credit; services of a provider's domain are that provider's.
class TestProviders : public QObject
{
    Q_OBJECT

private slots:
    void offeredServices_data();
    void offeredServices();
    void providerOfService_data();
    void providerOfService();
    void feltReport_data();
    void feltReport();
};

void TestProviders::offeredServices_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("credit");

    QTest::newRow("INGV") << "INGV"
                          << "https://webservices.ingv.it"
                          << "Eventi: INGV, CC BY 4.0";
    QTest::newRow("EMSC") << "EMSC"
                          << "https://www.seismicportal.eu"
                          << "Eventi: EMSC";
    QTest::newRow("USGS") << "USGS"
                          << "https://earthquake.usgs.gov"
                          << "Eventi: USGS, pubblico dominio";
}

void TestProviders::offeredServices()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, credit);
    const QList<Provider> &providers = knownProviders();
    const auto at = std::find_if(providers.cbegin(), providers.cend(),
                                 [&name](const Provider &p) { return p.name == name; });
    QVERIFY(at != providers.cend());
    QCOMPARE(at->address, address);
    QCOMPARE(providerOf(at->address), &*at);
    QVERIFY(fdsnQueryUrl(at->address, QDate(2016, 5, 24), QStringLiteral("2.0")).isValid());
    QCOMPARE(dataCredit(at->address), credit);
    QVERIFY(eventPageUrl(at->address, QStringLiteral("8863681")).isValid());
}

void TestProviders::providerOfService_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("name"); // empty: no known provider

    QTest::newRow("the default") << QString::fromLatin1(kDefaultFdsnService) << "INGV";
    QTest::newRow("another host of the domain") << "http://terremoti.ingv.it/fdsn"
                                                << "INGV";
    QTest::newRow("the domain itself, upper case") << "https://USGS.GOV"
                                                   << "USGS";
    QTest::newRow("a look-alike host") << "http://evilingv.it"
                                       << "";
    QTest::newRow("the domain as a subdomain") << "http://ingv.it.example.org"
                                               << "";
    QTest::newRow("loopback") << "http://127.0.0.1:8080"
                              << "";
    QTest::newRow("no address") << ""
                                << "";
}

void TestProviders::providerOfService()
{
    QFETCH(QString, service);
    QFETCH(QString, name);
    const Provider *provider = providerOf(service);
    QCOMPARE(provider ? provider->name : QString(), name);
}

void TestProviders::feltReport_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("eventId");
    QTest::addColumn<QString>("questionnaire"); // empty: none

    const QString hsit = QStringLiteral("https://www.hsit.it/xml-server.php?item=quest&action="
                                        "compile&event_id=%1&output=int");
    QTest::newRow("INGV") << "https://webservices.ingv.it"
                          << "33917801" << hsit.arg("33917801");
    QTest::newRow("INGV in the clear, upper case") << "http://WebServices.INGV.it"
                                                   << "1" << hsit.arg("1");
    QTest::newRow("another service of INGV's") << "http://terremoti.ingv.it/fdsn"
                                               << "0042" << hsit.arg("0042");
    QTest::newRow("an id with letters") << "https://webservices.ingv.it"
                                        << "33917801a"
                                        << "";
    QTest::newRow("an id that would add a parameter") << "https://webservices.ingv.it"
                                                      << "1&output=x"
                                                      << "";
    QTest::newRow("an id that would leave the path") << "https://webservices.ingv.it"
                                                     << "1/../x"
                                                     << "";
    QTest::newRow("a negative number") << "https://webservices.ingv.it"
                                       << "-1"
                                       << "";
    QTest::newRow("digits with a space") << "https://webservices.ingv.it"
                                         << " 1"
                                         << "";
    // Digits to Unicode, not to the questionnaire.
    QTest::newRow("Arabic-Indic digits")
        << "https://webservices.ingv.it" << QString::fromUtf8("\u0663\u0664") << "";
    QTest::newRow("no id") << "https://webservices.ingv.it"
                           << ""
                           << "";
    QTest::newRow("EMSC, which has none") << "https://www.seismicportal.eu"
                                          << "1234"
                                          << "";
    QTest::newRow("USGS, which has none") << "https://earthquake.usgs.gov"
                                          << "1234"
                                          << "";
    QTest::newRow("a look-alike host") << "http://evilingv.it"
                                       << "1"
                                       << "";
    QTest::newRow("loopback") << "http://127.0.0.1:8080"
                              << "1"
                              << "";
}

void TestProviders::feltReport()
{
    QFETCH(QString, service);
    QFETCH(QString, eventId);
    QFETCH(QString, questionnaire);
    QCOMPARE(feltReportUrl(service, eventId).toString(QUrl::FullyEncoded), questionnaire);
}

QTEST_APPLESS_MAIN(TestProviders)
#include "tst_providers.moc"
