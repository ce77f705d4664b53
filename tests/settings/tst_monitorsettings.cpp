#include "settings/monitorsettings.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// The settings read from and written to a real INI file in a folder of the test's own.
class TestMonitorSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void readUpToTheFirstUnreadableKey_data();
    void readUpToTheFirstUnreadableKey();
    void firstRunDefaults();
    void plainIngvMovesToTls_data();
    void plainIngvMovesToTls();
    void speechSiteOverTlsOrLoopback_data();
    void speechSiteOverTlsOrLoopback();
    void sizeBelowTheLeastKeepsItsDefault_data();
    void sizeBelowTheLeastKeepsItsDefault();
    void writeThenRead();
    void geometryWrittenOnlyForANormalWindowAwayFromTheEdges_data();
    void geometryWrittenOnlyForANormalWindowAwayFromTheEdges();
    void preferences_data();
    void preferences();
    void preferencesWrittenAndReadBack();
    void pushService_data();
    void pushService();
    void pushServiceInTheClear_data();
    void pushServiceInTheClear();

private:
    QString ini() const;
    void writeIni(const QByteArray &section);

    QTemporaryDir m_config;
};

void TestMonitorSettings::initTestCase()
{
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

void TestMonitorSettings::init()
{
    QFile::remove(m_config.path() + QStringLiteral("/Tremoria/Tremoria.ini"));
}

QString TestMonitorSettings::ini() const
{
    QFile file(m_config.path() + QStringLiteral("/Tremoria/Tremoria.ini"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void TestMonitorSettings::writeIni(const QByteArray &section)
{
    QDir().mkpath(m_config.path() + QStringLiteral("/Tremoria"));
    QFile file(m_config.path() + QStringLiteral("/Tremoria/Tremoria.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Settaggio]\n" + section);
}

void TestMonitorSettings::readUpToTheFirstUnreadableKey_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("keysRead");
    QTest::addColumn<QString>("failure");

    QTest::newRow("nothing stored") << QByteArray() << kSettingKeys << "";
    QTest::newRow("every key readable")
        << QByteArray("Singolo=2\nAuto=0\nSoglia=2,5\nCdow=abc\nAttVoc5=TRUE\nAttVoc4=0\n"
                      "attsms=1\nAltezza=6000\nLarghezza=14800\nX=1500\nY=1507\ngoogle=false\n"
                      "Gt=something else\n")
        << kSettingKeys << "";
    QTest::newRow("Singolo out of range")
        << QByteArray("Singolo=3\n") << 0 << "Impostazione Singolo non valida: \"3\"";
    QTest::newRow("a truth that is no word or number")
        << QByteArray("AttVoc4=maybe\n") << 5 << "Impostazione AttVoc4 non valida: \"maybe\"";
    QTest::newRow("SMS switch under the name it is written with")
        << QByteArray("AttSms=yes\n") << 6 << "Impostazione Attsms non valida: \"yes\"";
    QTest::newRow("Altezza not a number")
        << QByteArray("Altezza=abc\nX=1500\n") << 7 << "Impostazione Altezza non valida: \"abc\"";
    QTest::newRow("the last key's reader never fails") << QByteArray("Gt=\n") << kSettingKeys << "";
}

void TestMonitorSettings::readUpToTheFirstUnreadableKey()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, keysRead);
    QFETCH(QString, failure);

    writeIni(stored);
    const SettingsRead read = readMonitorSettings(SettingsStore());
    QCOMPARE(read.keysRead, keysRead);
    QCOMPARE(read.failure, failure);
    // The key that failed, and every one after it, keeps its default.
    const MonitorSettings defaults;
    if (!read.hasRead(SettingKey::Altezza))
        QCOMPARE(read.values.height, defaults.height);
    if (!read.hasRead(SettingKey::Gt))
        QCOMPARE(read.values.mapProgram, defaults.mapProgram);
}

void TestMonitorSettings::firstRunDefaults()
{
    const SettingsRead read = readMonitorSettings(SettingsStore());
    const MonitorSettings &v = read.values;
    QCOMPARE(v.single, Qt::Unchecked);
    QCOMPARE(v.autoDisplay, Qt::Checked);
    QCOMPARE(v.threshold, QStringLiteral("2.0"));
    QCOMPARE(v.refreshInterval, QStringLiteral("360"));
    QVERIFY(!v.sapi5 && !v.sapi4 && !v.messages && v.onlineVoice);
    QCOMPARE(v.height, 7900.0);
    QCOMPARE(v.width, 12000.0);
    QCOMPARE(v.top, 0.0);
    QCOMPARE(v.left, 0.0);
    QCOMPARE(v.mapProgram, QStringLiteral("Google Maps"));
    QCOMPARE(v.fdsnService, QStringLiteral("https://webservices.ingv.it"));
    QCOMPARE(v.speechService, QStringLiteral("https://www.ispeech.org"));
    QCOMPARE(v.pushService, QStringLiteral("wss://www.seismicportal.eu/standing_order/websocket"));
    QVERIFY(read.moved.isEmpty());
}

void TestMonitorSettings::plainIngvMovesToTls_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("service");
    QTest::addColumn<bool>("moved");

    QTest::newRow("the old default") << QByteArray("ServizioFDSN=http://webservices.ingv.it\n")
                                     << "https://webservices.ingv.it" << true;
    // Only that address: any other in the clear is the user's choice, and stays.
    QTest::newRow("INGV with a path") << QByteArray("ServizioFDSN=http://webservices.ingv.it/\n")
                                      << "http://webservices.ingv.it/" << false;
    QTest::newRow("another http service") << QByteArray("ServizioFDSN=http://quake.example.org\n")
                                          << "http://quake.example.org" << false;
    QTest::newRow("already https") << QByteArray("ServizioFDSN=https://webservices.ingv.it\n")
                                   << "https://webservices.ingv.it" << false;
}

void TestMonitorSettings::plainIngvMovesToTls()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, service);
    QFETCH(bool, moved);
    writeIni(stored);
    const SettingsRead read = readMonitorSettings(SettingsStore());
    QCOMPARE(read.values.fdsnService, service);
    QCOMPARE(!read.moved.isEmpty(), moved);

    // Once: the address written back is read as it is.
    SettingsStore store;
    writeMonitorSettings(store, read.values, {}, read, 14800);
    const SettingsRead again = readMonitorSettings(SettingsStore());
    QCOMPARE(again.values.fdsnService, service);
    QVERIFY(again.moved.isEmpty());
}

void TestMonitorSettings::speechSiteOverTlsOrLoopback_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("site"); // as taken
    QTest::addColumn<bool>("named");   // among the bad values

    const QString tls = QStringLiteral("https://www.ispeech.org");
    QTest::newRow("another https site") << "https://tts.example.org:8443"
                                        << "https://tts.example.org:8443" << false;
    QTest::newRow("loopback in the clear") << "http://127.0.0.1:8080"
                                           << "http://127.0.0.1:8080" << false;
    QTest::newRow("loopback elsewhere in 127/8") << "http://127.5.0.1"
                                                 << "http://127.5.0.1" << false;
    QTest::newRow("IPv6 loopback") << "http://[::1]:8080"
                                   << "http://[::1]:8080" << false;
    QTest::newRow("localhost") << "http://localhost:8080"
                               << "http://localhost:8080" << false;
    QTest::newRow("the site in the clear") << "http://www.ispeech.org" << tls << true;
    QTest::newRow("a network address in the clear") << "http://192.168.1.10" << tls << true;
    QTest::newRow("a name that looks local") << "http://127.0.0.1.example.org" << tls << true;
    QTest::newRow("another scheme") << "file:///tmp/voce.html" << tls << true;
    QTest::newRow("with a path") << "https://tts.example.org/voce" << tls << true;
    QTest::newRow("with a query") << "https://tts.example.org?x=1" << tls << true;
    QTest::newRow("with a user") << "https://user:secret@tts.example.org" << tls << true;
    QTest::newRow("not an address") << "voce" << tls << true;
}

void TestMonitorSettings::speechSiteOverTlsOrLoopback()
{
    QFETCH(QString, stored);
    QFETCH(QString, site);
    QFETCH(bool, named);
    writeIni("ServizioVoce=" + stored.toUtf8() + "\n");
    const SettingsRead read = readMonitorSettings(SettingsStore());
    QCOMPARE(read.values.speechService, site);
    QCOMPARE(read.badValues, named ? QStringList{"ServizioVoce=" + stored} : QStringList());
    // Read, never written: the file keeps what the user wrote, the default stays unwritten.
    SettingsStore store;
    writeMonitorSettings(store, read.values, {}, read, 14800);
    QCOMPARE(ini().count(QStringLiteral("ServizioVoce=")), 1);
}

void TestMonitorSettings::sizeBelowTheLeastKeepsItsDefault_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("width");
    QTest::addColumn<QStringList>("bad");

    QTest::newRow("one pixel each way") << QByteArray("Altezza=15\nLarghezza=15\n") << 7900.0
                                        << 12000.0 << QStringList{"Altezza=15", "Larghezza=15"};
    QTest::newRow("just below the least height")
        << QByteArray("Altezza=2399\n") << 7900.0 << 12000.0 << QStringList{"Altezza=2399"};
    QTest::newRow("the least size itself")
        << QByteArray("Altezza=2400\nLarghezza=6000\n") << 2400.0 << 6000.0 << QStringList();
    QTest::newRow("negative") << QByteArray("Altezza=-7900\nLarghezza=14800\n") << 7900.0 << 14800.0
                              << QStringList{"Altezza=-7900"};
    QTest::newRow("larger than any screen: taken, the window is shrunk to its screen")
        << QByteArray("Altezza=900000\n") << 900000.0 << 12000.0 << QStringList();
}

void TestMonitorSettings::sizeBelowTheLeastKeepsItsDefault()
{
    QFETCH(QByteArray, stored);
    QFETCH(double, height);
    QFETCH(double, width);
    QFETCH(QStringList, bad);

    writeIni(stored + "X=1500\nGt=Google Earth\n");
    const SettingsRead read = readMonitorSettings(SettingsStore());
    QCOMPARE(read.values.height, height);
    QCOMPARE(read.values.width, width);
    QCOMPARE(read.badValues, bad);
    // A refused size stops nothing: the keys after it are read.
    QCOMPARE(read.keysRead, kSettingKeys);
    QCOMPARE(read.failure, QString());
    QCOMPARE(read.values.top, 1500.0);
    QCOMPARE(read.values.mapProgram, QStringLiteral("Google Earth"));
    if (!bad.isEmpty())
        QVERIFY(badValuesText(read.badValues)
                    .startsWith(QStringLiteral("Impostazione %1 non valida: \"%2\", usato il "
                                               "valore predefinito")
                                    .arg(bad.at(0).section('=', 0, 0), bad.at(0).section('=', 1))));
}

void TestMonitorSettings::writeThenRead()
{
    MonitorSettings values;
    values.single = Qt::PartiallyChecked;
    values.autoDisplay = Qt::Unchecked;
    values.threshold = QStringLiteral("3.5");
    values.refreshInterval = QStringLiteral("180");
    values.sapi4 = true;
    values.messages = true;
    values.onlineVoice = false;
    values.mapProgram = QStringLiteral("Google Earth");
    values.fdsnService = QStringLiteral("http://127.0.0.1:8080");
    SettingsStore store;
    writeMonitorSettings(store, values, {QRect(100, 120, 987, 420), true}, SettingsRead(), 14800);

    const QString text = ini();
    QVERIFY2(text.contains(QStringLiteral("AttSms=True")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("Attsms")));
    const SettingsRead read = readMonitorSettings(SettingsStore());
    QCOMPARE(read.keysRead, kSettingKeys);
    QCOMPARE(read.values.single, Qt::PartiallyChecked);
    QCOMPARE(read.values.autoDisplay, Qt::Unchecked);
    QCOMPARE(read.values.threshold, QStringLiteral("3.5"));
    QCOMPARE(read.values.refreshInterval, QStringLiteral("180"));
    QVERIFY(!read.values.sapi5 && read.values.sapi4 && read.values.messages);
    QVERIFY(!read.values.onlineVoice);
    QCOMPARE(read.values.mapProgram, QStringLiteral("Google Earth"));
    QCOMPARE(read.values.fdsnService, QStringLiteral("http://127.0.0.1:8080"));
    QCOMPARE(read.values.height, 420.0 * 15);
    QCOMPARE(read.values.width, 14800.0);
    QCOMPARE(read.values.top, 120.0 * 15);
    QCOMPARE(read.values.left, 100.0 * 15);
}

void TestMonitorSettings::geometryWrittenOnlyForANormalWindowAwayFromTheEdges_data()
{
    QTest::addColumn<QRect>("outer");
    QTest::addColumn<bool>("normal");
    QTest::addColumn<QStringList>("written"); // Altezza, Larghezza, X, Y; empty: none

    // Read 7900 / 14800 / 1507 / 2501: none is a whole number of pixels.
    const QRect asRead(qRound(2501 / 15.0), qRound(1507 / 15.0), qRound(14800 / 15.0),
                       qRound(7900 / 15.0));
    QTest::newRow("unchanged: written back as read")
        << asRead << true << QStringList{"7900", "14800", "1507", "2501"};
    QTest::newRow("moved right by 10 pixels")
        << asRead.translated(10, 0) << true << QStringList{"7900", "14800", "1507", "2655"};
    QTest::newRow("taller") << asRead.adjusted(0, 0, 0, 20) << true
                            << QStringList{"8205", "14800", "1507", "2501"};
    QTest::newRow("minimised or maximised") << asRead << false << QStringList();
    QTest::newRow("at the left edge") << QRect(0, 100, 987, 527) << true << QStringList();
    QTest::newRow("at the top edge") << QRect(100, 0, 987, 527) << true << QStringList();
    QTest::newRow("beyond the top left corner") << QRect(-4, -4, 987, 527) << true << QStringList();
    QTest::newRow("one pixel: smaller than the window can be")
        << QRect(100, 100, 1, 1) << true << QStringList();
    QTest::newRow("lower than the least height")
        << QRect(100, 100, 987, 159) << true << QStringList();
    QTest::newRow("the least size")
        << QRect(100, 100, 400, 160) << true << QStringList{"2400", "6000", "1507", "1500"};
}

void TestMonitorSettings::geometryWrittenOnlyForANormalWindowAwayFromTheEdges()
{
    QFETCH(QRect, outer);
    QFETCH(bool, normal);
    QFETCH(QStringList, written);

    writeIni("Altezza=7900\nLarghezza=14800\nX=1507\nY=2501\n");
    const SettingsRead asRead = readMonitorSettings(SettingsStore());
    QFile::remove(m_config.path() + QStringLiteral("/Tremoria/Tremoria.ini"));
    SettingsStore store;
    writeMonitorSettings(store, asRead.values, {outer, normal}, asRead, 14800);

    const SettingsStore after;
    QStringList found;
    for (const char *key : {"Altezza", "Larghezza", "X", "Y"})
        found << after.read(QLatin1String(key), QString());
    const QStringList none{QString(), QString(), QString(), QString()};
    QCOMPARE(found, written.isEmpty() ? none : written);
    QCOMPARE(after.read(QStringLiteral("Gt"), QString()), QStringLiteral("Google Maps"));
}

void TestMonitorSettings::preferences_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("home");    // "name lat lon", empty: none
    QTest::addColumn<QString>("rules");   // "minMagnitude radius from to strong", - for none
    QTest::addColumn<QStringList>("bad"); // keys reported, in order

    QTest::newRow("nothing stored: the defaults") << QByteArray() << ""
                                                  << "- - - - 4" << QStringList();
    QTest::newRow("empty keys: the defaults")
        << QByteArray("CasaNome=\nCasaLat=\nAvvisoMagnitudo=\nSilenzioDa=\n") << ""
        << "- - - - 4" << QStringList();
    QTest::newRow("every preference")
        << QByteArray("CasaNome=Casa mia\nCasaLat=42.5\nCasaLon=13.25\nAvvisoMagnitudo=3.5\n"
                      "AvvisoRaggioKm=80\nSilenzioDa=23:00\nSilenzioA=07:00\nSilenzioSoglia=4.5\n")
        << "Casa mia 42.5 13.25"
        << "3.5 80 23:00 07:00 4.5" << QStringList();
    QTest::newRow("home by the name of a capital")
        << QByteArray("CasaNome=Perugia\n") << "Perugia 43.1107 12.3908"
        << "- - - - 4" << QStringList();
    QTest::newRow("bad values keep their defaults, the others are read")
        << QByteArray("CasaLat=north\nCasaLon=13\nAvvisoMagnitudo=11\nAvvisoRaggioKm=-5\n"
                      "SilenzioDa=23.00\nSilenzioA=07:00\nSilenzioSoglia=x\nNotifiche=maybe\n")
        << ""
        << "- - - 07:00 4" << QStringList{"Notifiche",      "CasaLat",    "AvvisoMagnitudo",
                                          "AvvisoRaggioKm", "SilenzioDa", "SilenzioSoglia"};
    QTest::newRow("a name that is no capital") << QByteArray("CasaNome=Atlantide\n") << ""
                                               << "- - - - 4" << QStringList{"CasaNome"};
}

void TestMonitorSettings::preferences()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, home);
    QFETCH(QString, rules);
    QFETCH(QStringList, bad);

    writeIni(stored);
    const SettingsRead read = readMonitorSettings(SettingsStore());
    const AlertRules &r = read.values.rules;
    const QString readHome = r.home ? QStringLiteral("%1 %2 %3")
                                          .arg(r.home->name)
                                          .arg(r.home->point.latitude)
                                          .arg(r.home->point.longitude)
                                    : QString();
    QCOMPARE(readHome, home);
    const auto number = [](std::optional<double> v) {
        return v ? QString::number(*v) : QStringLiteral("-");
    };
    const auto time = [](std::optional<QTime> v) {
        return v ? v->toString(QStringLiteral("HH:mm")) : QStringLiteral("-");
    };
    QCOMPARE(QStringList({number(r.minMagnitude), number(r.radiusKm), time(r.quietFrom),
                          time(r.quietTo), QString::number(r.alwaysSoundFrom)})
                 .join(' '),
             rules);
    QStringList keys;
    for (const QString &value : read.badValues)
        keys << value.section('=', 0, 0);
    QCOMPARE(keys, bad);
    // The keys of the window are read as ever.
    QCOMPARE(read.keysRead, kSettingKeys);
    if (!bad.isEmpty())
        QVERIFY(
            badValuesText(read.badValues).contains(QStringLiteral("usato il valore predefinito")));
}

void TestMonitorSettings::preferencesWrittenAndReadBack()
{
    MonitorSettings values;
    values.rules.home = NamedPlace{QStringLiteral("L'Aquila"), {42.3498, 13.3995}};
    values.rules.minMagnitude = 2.5;
    values.rules.radiusKm = 30;
    values.rules.quietFrom = QTime(22, 30);
    values.rules.quietTo = QTime(6, 15);
    values.rules.alwaysSoundFrom = 3.8;
    SettingsStore store;
    writeMonitorSettings(store, values, {}, SettingsRead(), 14800);
    const QString text = ini();
    QVERIFY2(text.contains(QStringLiteral("CasaLat=42.3498")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("SilenzioDa=22:30")));
    const AlertRules r = readMonitorSettings(SettingsStore()).values.rules;
    QCOMPARE(r.home->name, QStringLiteral("L'Aquila"));
    QCOMPARE(r.home->point.longitude, 13.3995);
    QCOMPARE(r.minMagnitude, std::optional<double>(2.5));
    QCOMPARE(r.radiusKm, std::optional<double>(30));
    QCOMPARE(r.quietFrom, std::optional<QTime>(QTime(22, 30)));
    QCOMPARE(r.quietTo, std::optional<QTime>(QTime(6, 15)));
    QCOMPARE(r.alwaysSoundFrom, 3.8);
}

void TestMonitorSettings::pushService_data()
{
    QTest::addColumn<QByteArray>("stored"); // the INI line, none when empty
    QTest::addColumn<QString>("service");   // as read, and as written back
    QTest::addColumn<QString>("url");       // what the channel opens; empty: off
    QTest::addColumn<bool>("named");        // among the bad values

    const QString emsc = QStringLiteral("wss://www.seismicportal.eu/standing_order/websocket");
    QTest::newRow("absent: the default") << QByteArray() << emsc << emsc << false;
    QTest::newRow("empty: off, and kept empty") << QByteArray("TempoReale=\n") << ""
                                                << "" << false;
    QTest::newRow("the key in another case") << QByteArray("temporeale=\n") << ""
                                             << "" << false;
    QTest::newRow("loopback in the clear")
        << QByteArray("TempoReale=ws://127.0.0.1:8765\n") << "ws://127.0.0.1:8765"
        << "ws://127.0.0.1:8765" << false;
    QTest::newRow("another service, with a port and a path")
        << QByteArray("TempoReale=wss://push.example.org:8443/live\n")
        << "wss://push.example.org:8443/live"
        << "wss://push.example.org:8443/live" << false;
    QTest::newRow("IPv6 loopback")
        << QByteArray("TempoReale=\"ws://[::1]:9000/\"\n") << "ws://[::1]:9000/"
        << "ws://[::1]:9000/" << false;
    QTest::newRow("scheme in capitals: kept as written, opened")
        << QByteArray("TempoReale=WSS://push.example.org\n") << "WSS://push.example.org"
        << "wss://push.example.org" << false;
    // The user wrote an address: the channel stays off rather than going to the default.
    QTest::newRow("an https address")
        << QByteArray("TempoReale=https://www.seismicportal.eu\n") << "https://www.seismicportal.eu"
        << "" << true;
    QTest::newRow("no host") << QByteArray("TempoReale=wss:///standing_order\n")
                             << "wss:///standing_order"
                             << "" << true;
    QTest::newRow("not an address") << QByteArray("TempoReale=sempre\n") << "sempre"
                                    << "" << true;
    QTest::newRow("a space inside")
        << QByteArray("TempoReale=wss://push example.org\n") << "wss://push example.org"
        << "" << true;
}

void TestMonitorSettings::pushService()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, service);
    QFETCH(QString, url);
    QFETCH(bool, named);

    writeIni(stored);
    const SettingsRead read = readMonitorSettings(SettingsStore());
    QCOMPARE(read.values.pushService, service);
    QCOMPARE(pushServiceUrl(read.values.pushService).toString(), url);
    QCOMPARE(read.badValues, named ? QStringList{"TempoReale=" + service} : QStringList());
    if (named)
        QCOMPARE(badValuesText(read.badValues),
                 QStringLiteral("Impostazione TempoReale non valida: \"%1\", avvisi in tempo "
                                "reale spenti")
                     .arg(service));
    // Nothing else is disturbed.
    QCOMPARE(read.keysRead, kSettingKeys);

    // Written back as it is, an empty one too, and read the same way again.
    SettingsStore store;
    writeMonitorSettings(store, read.values, {}, read, 14800);
    QCOMPARE(SettingsStore().read(QStringLiteral("TempoReale"), QStringLiteral("(none)")), service);
    QCOMPARE(ini().count(QStringLiteral("emporeale="), Qt::CaseInsensitive), 1);
    const SettingsRead again = readMonitorSettings(SettingsStore());
    QCOMPARE(again.values.pushService, service);
    QCOMPARE(again.badValues, read.badValues);
}

void TestMonitorSettings::pushServiceInTheClear_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("plain");

    QTest::newRow("ws across a network") << "ws://push.example.org/live" << true;
    QTest::newRow("ws to a private network") << "ws://192.168.1.10:8080" << true;
    QTest::newRow("a name that looks local") << "ws://127.0.0.1.example.org" << true;
    QTest::newRow("wss") << "wss://push.example.org/live" << false;
    QTest::newRow("loopback") << "ws://127.0.0.1:8765" << false;
    QTest::newRow("loopback elsewhere in 127/8") << "ws://127.5.0.1" << false;
    QTest::newRow("IPv6 loopback") << "ws://[::1]:8765" << false;
    QTest::newRow("localhost") << "ws://localhost:8765" << false;
    QTest::newRow("off") << "" << false;
    QTest::newRow("no push address") << "http://push.example.org" << false;
}

void TestMonitorSettings::pushServiceInTheClear()
{
    QFETCH(QString, address);
    QFETCH(bool, plain);
    QCOMPARE(isPlainPushService(address), plain);
}

QTEST_GUILESS_MAIN(TestMonitorSettings)
#include "tst_monitorsettings.moc"
