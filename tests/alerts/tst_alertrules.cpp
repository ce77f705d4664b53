#include "alerts/alertrules.h"
#include "feed/eventtooltip.h"
#include "feed/providers.h"
#include "readevents.h"
#include "settings/homeplaces.h"
#include "settings/preferences.h"

#include <QTest>

Q_DECLARE_METATYPE(AlertRules)
Q_DECLARE_METATYPE(GeoPoint)
Q_DECLARE_METATYPE(PreferenceTexts)

namespace {

const GeoPoint kRoma{41.9028, 12.4964};
const GeoPoint kMilano{45.4642, 9.1900};

AlertRules rules(std::optional<double> minMagnitude, std::optional<double> radius = {},
                 const char *quietFrom = nullptr, const char *quietTo = nullptr)
{
    AlertRules r;
    r.minMagnitude = minMagnitude;
    r.home = NamedPlace{QStringLiteral("Roma"), kRoma};
    r.radiusKm = radius;
    if (quietFrom)
        r.quietFrom = QTime::fromString(QLatin1String(quietFrom), QStringLiteral("HH:mm"));
    if (quietTo)
        r.quietTo = QTime::fromString(QLatin1String(quietTo), QStringLiteral("HH:mm"));
    return r;
}

} // namespace

// Which events are alerted and when the monitor keeps quiet; distances; the preferences as
// typed.
class TestAlertRules : public QObject
{
    Q_OBJECT
private slots:
    void distance_data();
    void distance();
    void distanceFromHomeText_data();
    void distanceFromHomeText();
    void worthAlerting_data();
    void worthAlerting();
    void quietHours_data();
    void quietHours();
    void preferencesFromTexts_data();
    void preferencesFromTexts();
    void rowToolTip_data();
    void rowToolTip();
};

void TestAlertRules::distance_data()
{
    QTest::addColumn<GeoPoint>("from");
    QTest::addColumn<GeoPoint>("to");
    QTest::addColumn<double>("km");

    QTest::newRow("Roma - Milano") << kRoma << kMilano << 477.0;
    QTest::newRow("Roma - Palermo") << kRoma << GeoPoint{38.1157, 13.3615} << 427.0;
    QTest::newRow("Roma - Roma") << kRoma << kRoma << 0.0;
    QTest::newRow("a quarter of the Earth") << GeoPoint{0, 0} << GeoPoint{0, 90} << 10008.0;
    QTest::newRow("across the date line") << GeoPoint{0, 179.5} << GeoPoint{0, -179.5} << 111.0;
}

void TestAlertRules::distance()
{
    QFETCH(GeoPoint, from);
    QFETCH(GeoPoint, to);
    QFETCH(double, km);
    QVERIFY2(qAbs(distanceKm(from, to) - km) <= 1.0,
             qPrintable(QString::number(distanceKm(from, to))));
    QVERIFY(qAbs(distanceKm(to, from) - distanceKm(from, to)) < 1e-9);
}

void TestAlertRules::distanceFromHomeText_data()
{
    QTest::addColumn<QString>("homeName"); // "-": no home
    QTest::addColumn<double>("km");        // -1: no distance
    QTest::addColumn<QString>("text");

    QTest::newRow("a capital") << "Roma" << 476.6 << "a 477 km da Roma";
    QTest::newRow("home typed as coordinates") << "" << 12.4 << "a 12 km da casa";
    QTest::newRow("no distance") << "Roma" << -1.0 << "";
    QTest::newRow("no home") << "-" << 12.0 << "";
}

void TestAlertRules::distanceFromHomeText()
{
    QFETCH(QString, homeName);
    QFETCH(double, km);
    QFETCH(QString, text);
    AlertRules r = rules(std::nullopt);
    if (homeName == QLatin1String("-"))
        r.home.reset();
    else
        r.home->name = homeName;
    QCOMPARE(distanceText(r, km < 0 ? std::nullopt : std::optional<double>(km)), text);
}

void TestAlertRules::worthAlerting_data()
{
    QTest::addColumn<AlertRules>("rules");
    QTest::addColumn<double>("magnitude"); // -1: not a number
    QTest::addColumn<double>("distance");  // -1: no home
    QTest::addColumn<double>("threshold"); // the list's; -1: not a number
    QTest::addColumn<bool>("worth");

    QTest::newRow("no rules: the list's threshold") << AlertRules() << 2.0 << -1.0 << 2.0 << true;
    QTest::newRow("no rules, below the list's threshold")
        << AlertRules() << 1.9 << -1.0 << 2.0 << false;
    QTest::newRow("no rules, threshold not a number")
        << AlertRules() << 0.5 << -1.0 << -1.0 << true;
    QTest::newRow("magnitude rule reached") << rules(3.0) << 3.0 << 300.0 << 2.0 << true;
    QTest::newRow("magnitude rule missed") << rules(3.0) << 2.9 << 300.0 << 2.0 << false;
    QTest::newRow("weak but near") << rules(3.0, 50) << 1.5 << 49.9 << 2.0 << true;
    QTest::newRow("weak and far") << rules(3.0, 50) << 1.5 << 50.1 << 2.0 << false;
    QTest::newRow("strong and far") << rules(3.0, 50) << 3.5 << 900.0 << 2.0 << true;
    QTest::newRow("magnitude not a number") << rules(3.0) << -1.0 << 900.0 << 2.0 << true;
}

void TestAlertRules::worthAlerting()
{
    QFETCH(AlertRules, rules);
    QFETCH(double, magnitude);
    QFETCH(double, distance);
    QFETCH(double, threshold);
    QFETCH(bool, worth);
    const auto value = [](double v) { return v < 0 ? std::nullopt : std::optional<double>(v); };
    QCOMPARE(isWorthAlerting(rules, value(magnitude), value(distance), value(threshold)), worth);
}

void TestAlertRules::quietHours_data()
{
    QTest::addColumn<AlertRules>("rules");
    QTest::addColumn<QString>("now");
    QTest::addColumn<double>("magnitude");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<bool>("sounds");

    const AlertRules night = rules({}, {}, "23:00", "07:00");
    const AlertRules lunch = rules({}, {}, "13:00", "15:00");
    QTest::newRow("no quiet hours") << AlertRules() << "03:00" << 2.0 << false << true;
    QTest::newRow("across midnight, before it") << night << "23:30" << 2.0 << true << false;
    QTest::newRow("across midnight, after it") << night << "06:59" << 2.0 << true << false;
    QTest::newRow("across midnight, at the start") << night << "23:00" << 2.0 << true << false;
    QTest::newRow("across midnight, at the end") << night << "07:00" << 2.0 << false << true;
    QTest::newRow("across midnight, by day") << night << "12:00" << 2.0 << false << true;
    QTest::newRow("within a day") << lunch << "14:00" << 2.0 << true << false;
    QTest::newRow("within a day, outside") << lunch << "16:00" << 2.0 << false << true;
    QTest::newRow("the strong event always sounds") << night << "03:00" << 4.0 << true << true;
    QTest::newRow("just below the strong") << night << "03:00" << 3.9 << true << false;
    QTest::newRow("equal times: never quiet")
        << rules({}, {}, "22:00", "22:00") << "22:00" << 2.0 << false << true;
}

void TestAlertRules::quietHours()
{
    QFETCH(AlertRules, rules);
    QFETCH(QString, now);
    QFETCH(double, magnitude);
    QFETCH(bool, quiet);
    QFETCH(bool, sounds);
    const QTime at = QTime::fromString(now, QStringLiteral("HH:mm"));
    QCOMPARE(inQuietHours(rules, at), quiet);
    QCOMPARE(maySound(rules, magnitude, at), sounds);
}

void TestAlertRules::preferencesFromTexts_data()
{
    QTest::addColumn<PreferenceTexts>("texts");
    QTest::addColumn<QString>("refused"); // the start of the message; empty: taken

    const PreferenceTexts ok{
        "http://webservices.ingv.it", "", "", "", "", "", "", "", "4.0", "4.0", false, ""};
    const auto with = [&ok](auto change) {
        PreferenceTexts t = ok;
        change(t);
        return t;
    };
    QTest::newRow("nothing set") << ok << "";
    QTest::newRow("EMSC") << with([](auto &t) { t.service = knownProviders().at(1).address; })
                          << "";
    QTest::newRow("a service that is no web address")
        << with([](auto &t) { t.service = "ftp://example.org"; }) << "Indirizzo del servizio";
    // What every refresh would refuse is refused here, and a password is never stored.
    QTest::newRow("a service with a query")
        << with([](auto &t) { t.service = "https://example.org/?format=xml"; })
        << "Indirizzo del servizio";
    QTest::newRow("a service with a fragment")
        << with([](auto &t) { t.service = "https://example.org/#top"; })
        << "Indirizzo del servizio";
    QTest::newRow("a service with a password")
        << with([](auto &t) { t.service = "https://me:secret@example.org"; })
        << "Indirizzo del servizio";
    QTest::newRow("a service under a path")
        << with([](auto &t) { t.service = "https://example.org/fdsn/"; }) << "";
    QTest::newRow("home by name") << with([](auto &t) { t.homeName = "l'aquila"; }) << "";
    QTest::newRow("home not in the list")
        << with([](auto &t) { t.homeName = "Atlantide"; }) << "Casa:";
    QTest::newRow("home by coordinates") << with([](auto &t) {
        t.homeLatitude = "45.07";
        t.homeLongitude = "7.69";
    }) << "";
    QTest::newRow("latitude with a comma") << with([](auto &t) {
        t.homeLatitude = "45,07";
        t.homeLongitude = "7.69";
    }) << "Latitudine";
    QTest::newRow("longitude out of range") << with([](auto &t) {
        t.homeLatitude = "45";
        t.homeLongitude = "190";
    }) << "Longitudine";
    QTest::newRow("radius without home") << with([](auto &t) { t.radiusKm = "50"; }) << "Il raggio";
    QTest::newRow("magnitude not a number")
        << with([](auto &t) { t.minMagnitude = "forte"; }) << "Magnitudo";
    QTest::newRow("quiet hours with one end")
        << with([](auto &t) { t.quietFrom = "23:00"; }) << "Ore di silenzio:";
    QTest::newRow("quiet hours badly written") << with([](auto &t) {
        t.quietFrom = "23";
        t.quietTo = "7";
    }) << "Ore di silenzio non valide";
    QTest::newRow("quiet hours") << with([](auto &t) {
        t.quietFrom = "23:00";
        t.quietTo = "07:00";
    }) << "";
    QTest::newRow("urgent notifications from 3.5")
        << with([](auto &t) { t.criticalFrom = "3.5"; }) << "";
    QTest::newRow("urgent notifications left empty")
        << with([](auto &t) { t.criticalFrom = ""; }) << "";
    QTest::newRow("urgent notifications beyond 10")
        << with([](auto &t) { t.criticalFrom = "12"; }) << "Magnitudo delle notifiche urgenti";
    const auto push = [&with](const char *address) {
        return with([address](auto &t) {
            t.pushOn = true;
            t.pushService = QLatin1String(address);
        });
    };
    QTest::newRow("real-time alerts from the default")
        << push("wss://www.seismicportal.eu/standing_order/websocket") << "";
    QTest::newRow("real-time alerts from loopback in the clear")
        << push(" ws://127.0.0.1:8765/live ") << "";
    QTest::newRow("real-time alerts in the clear across a network: taken, with a warning")
        << push("ws://push.example.org") << "";
    QTest::newRow("real-time alerts off: whatever the address, none is kept")
        << with([](auto &t) { t.pushService = "not an address"; }) << "";
    QTest::newRow("real-time alerts on without an address")
        << push("  ") << "Avvisi in tempo reale: scrivere l'indirizzo";
    QTest::newRow("real-time alerts from an https address")
        << push("https://www.seismicportal.eu") << "Indirizzo degli avvisi in tempo reale";
    QTest::newRow("real-time alerts from an address without a host")
        << push("wss:///standing_order") << "Indirizzo degli avvisi in tempo reale";
    QTest::newRow("real-time alerts from no address")
        << push("seismicportal") << "Indirizzo degli avvisi in tempo reale";
}

void TestAlertRules::preferencesFromTexts()
{
    QFETCH(PreferenceTexts, texts);
    QFETCH(QString, refused);
    const auto taken = ::preferencesFromTexts(texts);
    const QString *why = std::get_if<QString>(&taken);
    if (refused.isEmpty()) {
        QVERIFY2(!why, qPrintable(why ? *why : QString()));
        // What the dialog shows of them reads back the same.
        const auto again = ::preferencesFromTexts(textsOf(std::get<Preferences>(taken)));
        QVERIFY(std::holds_alternative<Preferences>(again));
        QCOMPARE(textsOf(std::get<Preferences>(again)).homeLatitude,
                 textsOf(std::get<Preferences>(taken)).homeLatitude);
        // The real-time alerts: their address, without the spaces around it, only while on.
        const Preferences &p = std::get<Preferences>(taken);
        QCOMPARE(p.pushService, texts.pushOn ? texts.pushService.trimmed() : QString());
        QCOMPARE(textsOf(std::get<Preferences>(again)).pushOn, texts.pushOn);
        QCOMPARE(textsOf(std::get<Preferences>(again)).pushService, p.pushService);
    } else {
        QVERIFY(why);
        QVERIFY2(why->startsWith(refused), qPrintable(*why));
    }
}

void TestAlertRules::rowToolTip_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("home");
    QTest::addColumn<QString>("toolTip");
    const QString milano = QStringLiteral(
        "1|2026-12-13T03:12:45.12|45.4642|9.1900|10|A||||ML|2.5|--|Milano|earthquake");
    QTest::newRow("with home") << milano << true
                               << "Ora UTC: 13/12/2026 03.12.45\nDistanza da Roma: 477 km";
    QTest::newRow("without home") << milano << false << "Ora UTC: 13/12/2026 03.12.45";
    QTest::newRow("coordinates that are no numbers")
        << QStringLiteral("1|2026-12-13T03:12:45|nord|9.19|10|A||||ML|2.5|--|Milano|earthquake")
        << true << "Ora UTC: 13/12/2026 03.12.45";
    QTest::newRow("a line that cannot be read") << QStringLiteral("1|ieri|45|9") << true << "";
}

void TestAlertRules::rowToolTip()
{
    QFETCH(QString, line);
    QFETCH(bool, home);
    QFETCH(QString, toolTip);
    AlertRules r = rules(std::nullopt);
    if (!home)
        r.home.reset();
    // A line that cannot be read never becomes an event, and its row never is.
    const QList<Event> events = readEvents({line});
    QCOMPARE(events.isEmpty() ? QString() : eventToolTip(events.first(), r.home), toolTip);
}

QTEST_APPLESS_MAIN(TestAlertRules)
#include "tst_alertrules.moc"
