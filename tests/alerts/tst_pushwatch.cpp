#include "alerts/pushwatch.h"
#include "common/clock.h"
#include "readevents.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

Q_DECLARE_METATYPE(GeoPoint)
Q_DECLARE_METATYPE(Notification)
Q_DECLARE_METATYPE(NewEventPlan)

namespace {

const QString kIngv = QStringLiteral("https://webservices.ingv.it");
// Perugia, and a quake 12 km north-east of it, in the small hours of 14 December 2026.
const NamedPlace kPerugia{QStringLiteral("Perugia"), {43.1122, 12.3888}};
const NamedPlace kRoma{QStringLiteral("Roma"), {41.9028, 12.4964}};
const GeoPoint kNearPerugia{43.18, 12.50};
const QDateTime kOrigin(QDate(2026, 12, 14), QTime(3, 0, 0), QTimeZone::utc());

PushedEvent pushed(const QString &unid, double magnitude = 3.4, GeoPoint point = kNearPerugia,
                   QDateTime time = kOrigin)
{
    PushedEvent event;
    event.unid = unid;
    event.utcTime = time;
    event.point = point;
    event.depth = 9;
    event.magnitude = magnitude;
    event.magnitudeType = QStringLiteral("ml");
    event.region = QStringLiteral("CENTRAL ITALY");
    event.author = QStringLiteral("INGV");
    return event;
}

PushReading reading(const PushedEvent &event)
{
    PushReading read;
    read.event = event;
    return read;
}

// The provider's event of the quake: 20 s after the pushed origin, 5 km away.
QList<Event> listedQuake(const char *magnitude = "3.5")
{
    return readEvents({QStringLiteral("44001|2026-12-14T03:00:20|43.2100|12.5300|9.0|SURVEY-INGV||"
                                      "||ML|%1|SURVEY-INGV|3 km NE Gubbio (PG)")
                           .arg(QLatin1String(magnitude))});
}

} // namespace

class TestPushWatch : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listedAtOnceIsLeftToTheList();
    void lateProviderReplacesTheEarlyNotice();
    void silentProviderLeavesItToThePush();
    void asksAreSpacedAndNeverOverlap();
    void laterPushesChangeNoSound();
    void pushesThatDoNotMatter_data();
    void pushesThatDoNotMatter();
    void rulesDecideWhatIsTold();
    void aSwarmIsToldByTheList();
    void placeOfAPush_data();
    void placeOfAPush();

private:
    void at(qint64 seconds); // the clock at `seconds` after the first push
    int asks = 0;
    bool askable = true;
    NewEventSwitches switches;
    QDateTime now;
    std::unique_ptr<PushWatch> watch;
};

void TestPushWatch::init()
{
    qputenv("TZ", "Europe/Rome");
    asks = 0;
    askable = true;
    switches = NewEventSwitches();
    switches.listThreshold = 2.0;
    switches.voice.onlinePage = true;
    at(0);
    Clock::setClock([this] { return now; });
    watch = std::make_unique<PushWatch>();
    watch->setService(kIngv);
    watch->setPlaces({kRoma, kPerugia});
    watch->setAskProvider([this] {
        if (askable)
            ++asks;
        return askable;
    });
    watch->setSwitches([this] { return switches; });
}

void TestPushWatch::cleanup()
{
    watch.reset();
    Clock::setClock(nullptr);
}

void TestPushWatch::at(qint64 seconds)
{
    // The push comes 40 s after the origin.
    now = kOrigin.addSecs(40 + seconds);
}

void TestPushWatch::listedAtOnceIsLeftToTheList()
{
    QSignalSpy notices(watch.get(), &PushWatch::notice);
    watch->take(reading(pushed(QStringLiteral("a"))), {});
    QCOMPARE(asks, 1);
    QCOMPARE(watch->reports().size(), 1);
    QCOMPARE(watch->reports().first().lead, QStringLiteral("EMSC 0 s prima di INGV"));

    at(1);
    watch->refreshEnded(listedQuake());
    QCOMPARE(watch->waiting(), 0);
    QVERIFY(watch->reports().isEmpty());
    for (qint64 second = 2; second <= 200; ++second) {
        at(second);
        watch->tick();
    }
    QCOMPARE(asks, 1);
    QCOMPARE(notices.size(), 0);

    // A quake the list holds already asks nothing.
    watch->take(reading(pushed(QStringLiteral("b"))), listedQuake());
    QCOMPARE(asks, 1);
}

void TestPushWatch::lateProviderReplacesTheEarlyNotice()
{
    QSignalSpy notices(watch.get(), &PushWatch::notice);
    QSignalSpy notes(watch.get(), &PushWatch::note);
    QSignalSpy announced(watch.get(), &PushWatch::announce);
    watch->take(reading(pushed(QStringLiteral("a"))), {});
    at(1);
    watch->refreshEnded({});
    QCOMPARE(notices.size(), 1);
    const auto notice = notices.first().at(0).value<Notification>();
    QCOMPARE(notice.summary, QStringLiteral("M 3.4 \u00b7 12 km da Perugia"));
    QCOMPARE(notice.body, QStringLiteral("Segnalato da EMSC, in attesa di INGV"));
    QCOMPARE(notice.tag, QStringLiteral("push:a"));
    QVERIFY(notice.eventId.isEmpty());
    QCOMPARE(notes.size(), 1);

    // Asked again at +15 and +30; the second answer lists it.
    for (qint64 second = 2; second <= 30; ++second) {
        at(second);
        watch->tick();
        if (second == 16)
            watch->refreshEnded({});
    }
    QCOMPARE(asks, 3);
    const QList<EarlyReport> reports = watch->reports();
    QCOMPARE(reports.size(), 1);
    QVERIFY(!reports.first().announced);

    // The list's announcement replaces the early notice and says who came first.
    NewEventPlanner planner;
    planner.plan({}, switches, now.addSecs(-60));
    const NewEventPlan plan = planner.plan(listedQuake(), switches, now, reports);
    QCOMPARE(plan.events.size(), 1);
    QCOMPARE(plan.sentences.size(), 1);
    QCOMPARE(plan.notifications.first().tag, QStringLiteral("push:a"));
    QCOMPARE(plan.statusLines.first(), QStringLiteral("Nuovo evento: M 3.5 3 km NE Gubbio (PG) "
                                                      "\u2014 EMSC 30 s prima di INGV"));
    watch->refreshEnded(listedQuake());
    QCOMPARE(watch->waiting(), 0);
    for (qint64 second = 31; second <= 300; ++second) {
        at(second);
        watch->tick();
    }
    QCOMPARE(asks, 3);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(announced.size(), 0);
}

void TestPushWatch::silentProviderLeavesItToThePush()
{
    QSignalSpy notices(watch.get(), &PushWatch::notice);
    QSignalSpy notes(watch.get(), &PushWatch::note);
    QSignalSpy announced(watch.get(), &PushWatch::announce);
    watch->take(reading(pushed(QStringLiteral("a"))), {});
    QList<qint64> askedAt;
    int asked = 0;
    for (qint64 second = 0; second <= 140 && announced.isEmpty(); ++second) {
        at(second);
        watch->tick();
        if (asks > asked) {
            askedAt << second;
            asked = asks;
        }
        // Each refresh answers a second later, without the quake.
        at(second + 1);
        watch->refreshEnded({});
    }
    QCOMPARE(askedAt, (QList<qint64>{0, 15, 30, 60, 120}));
    QCOMPARE(notices.size(), 1);
    QCOMPARE(announced.size(), 1);

    // Announced in full, from the push's values, saying whose they are.
    const auto plan = announced.first().at(0).value<NewEventPlan>();
    QCOMPARE(plan.statusLines,
             QStringList{QStringLiteral("Nuovo evento: M 3.4 12 km da Perugia, secondo EMSC")});
    QCOMPARE(plan.sentences,
             QStringList{QStringLiteral("Rilevato alle 4 e 0 un evento sismico di magnitudo 3.4 "
                                        "nella zona di 12 km da Perugia secondo EMSC")});
    QCOMPARE(plan.notifications.size(), 1);
    QCOMPARE(plan.notifications.first().tag, QStringLiteral("push:a"));
    QVERIFY(plan.newIds.isEmpty());
    QVERIFY(!plan.autoDisplay);

    // The list brings it later: it is not announced again, and the history says so.
    const QList<EarlyReport> reports = watch->reports();
    QCOMPARE(reports.size(), 1);
    QVERIFY(reports.first().announced);
    NewEventPlanner planner;
    planner.plan({}, switches, now.addSecs(-60));
    const NewEventPlan late = planner.plan(listedQuake(), switches, now, reports);
    QVERIFY(!late.isNew());
    QCOMPARE(late.toldEarly, QStringList{QStringLiteral("44001")});
    QCOMPARE(late.newIds, QStringList{QStringLiteral("44001")});
    const qsizetype notesBefore = notes.size();
    watch->refreshEnded(listedQuake());
    QCOMPARE(notes.size(), notesBefore + 1);
    QCOMPARE(notes.last().at(0).toString(),
             QStringLiteral("INGV elenca ora il terremoto annunciato secondo EMSC: M 3.5 3 km NE "
                            "Gubbio (PG)"));
    QVERIFY(watch->reports().isEmpty());
    QCOMPARE(announced.size(), 1);
}

void TestPushWatch::asksAreSpacedAndNeverOverlap()
{
    // Two quakes 3 s apart: one refresh, then the next no sooner than 10 s after it.
    watch->take(reading(pushed(QStringLiteral("a"))), {});
    QCOMPARE(asks, 1);
    at(3);
    watch->take(reading(pushed(QStringLiteral("b"), 3.0, {40.0, 16.0})), {});
    QCOMPARE(asks, 1);
    at(4);
    watch->refreshEnded({});
    for (qint64 second = 5; second <= 9; ++second) {
        at(second);
        watch->tick();
    }
    QCOMPARE(asks, 1);
    at(10);
    watch->tick();
    QCOMPARE(asks, 2);

    // While that refresh is under way nothing more is asked, however long it takes; and a
    // provider that cannot be asked (busy, or asking to wait) is asked at the next tick it can.
    for (qint64 second = 11; second <= 40; ++second) {
        at(second);
        watch->tick();
    }
    QCOMPARE(asks, 2);
    askable = false;
    watch->refreshEnded({});
    at(41);
    watch->tick();
    QCOMPARE(asks, 2);
    askable = true;
    at(42);
    watch->tick();
    QCOMPARE(asks, 3);
}

void TestPushWatch::laterPushesChangeNoSound()
{
    QSignalSpy notices(watch.get(), &PushWatch::notice);
    watch->take(reading(pushed(QStringLiteral("a"))), {});
    at(1);
    watch->refreshEnded({});
    QCOMPARE(notices.size(), 1);
    // An update, and the same quake under another identifier: no ask, no notice.
    PushedEvent update = pushed(QStringLiteral("a"), 3.6);
    update.action = PushAction::Update;
    at(5);
    watch->take(reading(update), {});
    watch->take(reading(pushed(QStringLiteral("twin"), 3.3, {43.2, 12.52}, kOrigin.addSecs(4))),
                {});
    QCOMPARE(asks, 1);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(watch->waiting(), 1);
    // The newer values are those the push's own announcement uses.
    QSignalSpy announced(watch.get(), &PushWatch::announce);
    at(200);
    watch->tick();
    QCOMPARE(announced.size(), 1);
    QVERIFY(announced.first().at(0).value<NewEventPlan>().statusLines.first().startsWith(
        QStringLiteral("Nuovo evento: M 3.6 ")));
}

void TestPushWatch::pushesThatDoNotMatter_data()
{
    QTest::addColumn<PushedEvent>("event");
    QTest::newRow("far away") << pushed(QStringLiteral("x"), 5.0, {-20.0, 170.0});
    QTest::newRow("just outside the box") << pushed(QStringLiteral("x"), 5.0, {48.01, 12.0});
    QTest::newRow("below the list's threshold") << pushed(QStringLiteral("x"), 1.9);
    QTest::newRow("an hour old") << pushed(QStringLiteral("x"), 3.4, kNearPerugia,
                                           kOrigin.addSecs(40 - 3600));
}

void TestPushWatch::pushesThatDoNotMatter()
{
    QFETCH(PushedEvent, event);
    QSignalSpy notices(watch.get(), &PushWatch::notice);
    // A flood of them, then one skipped frame: nothing is asked, nothing is told.
    for (int i = 0; i < 1000; ++i) {
        event.unid = QString::number(i);
        watch->take(reading(event), {});
    }
    watch->take(PushReading{std::nullopt, PushSkip::NotJson, QStringLiteral("not JSON")}, {});
    for (qint64 second = 1; second <= 200; ++second) {
        at(second);
        watch->tick();
    }
    QCOMPARE(asks, 0);
    QCOMPARE(notices.size(), 0);
    QVERIFY(watch->reports().isEmpty());
}

void TestPushWatch::rulesDecideWhatIsTold()
{
    // A quake under the rules' magnitude still brings the list up to date, and is told of by
    // nothing but the list.
    switches.rules.minMagnitude = 4.0;
    QSignalSpy notices(watch.get(), &PushWatch::notice);
    QSignalSpy announced(watch.get(), &PushWatch::announce);
    watch->take(reading(pushed(QStringLiteral("a"), 3.4)), {});
    QCOMPARE(asks, 1);
    for (qint64 second = 1; second <= 200; ++second) {
        at(second);
        watch->tick();
        watch->refreshEnded({});
    }
    QCOMPARE(notices.size(), 0);
    QCOMPARE(announced.size(), 0);
    QCOMPARE(watch->waiting(), 0);

    // Notifications switched off: no early notice, the history still hears of it; urgent from
    // the magnitude that makes notifications urgent.
    switches.rules.minMagnitude.reset();
    switches.criticalFrom = 3.0;
    QSignalSpy notes(watch.get(), &PushWatch::note);
    switches.notifications = false;
    watch->take(reading(pushed(QStringLiteral("b"), 3.4, kNearPerugia, now.addSecs(-30))), {});
    watch->refreshEnded({});
    QCOMPARE(notices.size(), 0);
    QCOMPARE(notes.size(), 1);
    switches.notifications = true;
    watch->take(reading(pushed(QStringLiteral("c"), 3.4, {38.0, 15.5}, now.addSecs(-30))), {});
    at(400);
    watch->tick();
    QCOMPARE(notices.size(), 1);
    QVERIFY(notices.first().at(0).value<Notification>().critical);
}

void TestPushWatch::aSwarmIsToldByTheList()
{
    // A hundred quakes at once, each far from the others: three are told from their pushes, and
    // the provider is asked hardly more often than for one (the first quake at once, the others
    // 10 s later, then all together).
    QSignalSpy notices(watch.get(), &PushWatch::notice);
    QSignalSpy announced(watch.get(), &PushWatch::announce);
    for (int i = 0; i < 100; ++i) {
        const GeoPoint point{36.0 + 1.2 * (i / 10), 6.2 + 1.35 * (i % 10)};
        watch->take(reading(pushed(QString::number(i), 3.4, point)), {});
    }
    QCOMPARE(watch->waiting(), 100);
    for (qint64 second = 1; second <= 200; ++second) {
        at(second);
        watch->tick();
        watch->refreshEnded({});
    }
    QCOMPARE(notices.size(), 3);
    QCOMPARE(announced.size(), 3);
    QCOMPARE(asks, 6);
    QCOMPARE(watch->waiting(), 0);
}

void TestPushWatch::placeOfAPush_data()
{
    QTest::addColumn<GeoPoint>("point");
    QTest::addColumn<QString>("place");
    QTest::newRow("near a capital") << kNearPerugia << QStringLiteral("12 km da Perugia");
    QTest::newRow("the nearer of two") << GeoPoint{42.3, 12.4} << QStringLiteral("45 km da Roma");
    QTest::newRow("in the capital") << GeoPoint{43.1125, 12.3890} << QStringLiteral("Perugia");
    QTest::newRow("none near: the region")
        << GeoPoint{39.0, 13.0} << QStringLiteral("Central Italy");
}

void TestPushWatch::placeOfAPush()
{
    QFETCH(GeoPoint, point);
    QFETCH(QString, place);
    QCOMPARE(pushPlace(point, QStringLiteral("CENTRAL ITALY"), {kRoma, kPerugia}), place);
    QCOMPARE(pushSourceName(QUrl(QStringLiteral("wss://www.seismicportal.eu/standing_order/"
                                                "websocket"))),
             QStringLiteral("EMSC"));
    QCOMPARE(pushSourceName(QUrl(QStringLiteral("ws://127.0.0.1:9000/"))),
             QStringLiteral("127.0.0.1"));
}

QTEST_GUILESS_MAIN(TestPushWatch)
#include "tst_pushwatch.moc"
