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

QTEST_APPLESS_MAIN(TestProviders)
#include "tst_providers.moc"
