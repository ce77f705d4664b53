#include "app/neweventplanner.h"

#include <QTest>

Q_DECLARE_METATYPE(NewEventSwitches)
Q_DECLARE_METATYPE(Voice)

namespace {

ParsedEvent parsedEvent(const QString &utcTime, const QString &magnitude, const QString &place)
{
    QString error;
    const auto parsed = parseEvent(QStringLiteral("1|%1|42.6775|13.2575|9.2|AUTH||||ML|%2|AUTH|%3")
                                       .arg(utcTime, magnitude, place),
                                   &error);
    return parsed.value_or(ParsedEvent{});
}

NewEventSwitches switches(Qt::CheckState autoDisplay, bool messages = false, bool textel = false)
{
    NewEventSwitches s;
    s.voice.onlinePage = true;
    s.messages = messages;
    s.textelPresent = textel;
    s.autoDisplay = autoDisplay;
    return s;
}

} // namespace

// What the newest event of a reply sets off, from the time of the newest event before it and
// the switches as they stand.
class TestNewEventPlanner : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void plan_data();
    void plan();
    void plannerRemembers();
};

void TestNewEventPlanner::initTestCase()
{
    qputenv("TZ", "Europe/Rome");
    tzset();
}

void TestNewEventPlanner::plan_data()
{
    QTest::addColumn<QString>("lastEventTime");
    QTest::addColumn<NewEventSwitches>("switches");
    QTest::addColumn<bool>("isNew");
    QTest::addColumn<Voice>("voice");
    QTest::addColumn<QString>("message"); // empty: none
    QTest::addColumn<bool>("autoDisplay");

    const QString message = "Zona: 3 km NE Norcia (PG)|Data: 24/05/2016-10.40.17|Ml: ML 2.3|"
                            "Prof: 9.2km|Coor: 42.6775-13.2575|";
    QTest::newRow("first refresh only remembers") << QString() << switches(Qt::Checked, true, true)
                                                  << false << Voice::Sound << QString() << false;
    QTest::newRow("same second") << "24/05/2016 10.40.17" << switches(Qt::Checked) << false
                                 << Voice::Sound << QString() << false;
    QTest::newRow("newer event") << "24/05/2016 09.00.00" << switches(Qt::Checked) << true
                                 << Voice::Page << QString() << true;
    QTest::newRow("older newest (the newest was withdrawn)")
        << "24/05/2016 11.00.00" << switches(Qt::Unchecked) << true << Voice::Page << QString()
        << false;
    QTest::newRow("grey Auto counts as off")
        << "24/05/2016 09.00.00" << switches(Qt::PartiallyChecked) << true << Voice::Page
        << QString() << false;
    QTest::newRow("message switched on, Textel there")
        << "24/05/2016 09.00.00" << switches(Qt::Unchecked, true, true) << true << Voice::Page
        << message << false;
    QTest::newRow("message switched on, Textel missing")
        << "24/05/2016 09.00.00" << switches(Qt::Unchecked, true, false) << true << Voice::Page
        << QString() << false;
    QTest::newRow("Textel there, messages off")
        << "24/05/2016 09.00.00" << switches(Qt::Unchecked, false, true) << true << Voice::Page
        << QString() << false;
}

void TestNewEventPlanner::plan()
{
    QFETCH(QString, lastEventTime);
    QFETCH(NewEventSwitches, switches);
    QFETCH(bool, isNew);
    QFETCH(Voice, voice);
    QFETCH(QString, message);
    QFETCH(bool, autoDisplay);

    const NewEventPlan plan =
        planNewEvent(parsedEvent("2016-05-24T08:40:17.150000", "2.3", "3 km NE Norcia (PG)"),
                     lastEventTime, switches);
    QCOMPARE(plan.eventTime, QStringLiteral("24/05/2016 10.40.17"));
    QCOMPARE(plan.announceText,
             QStringLiteral("Rilevato alle 10 e 40 un evento sismico di magnitudo ML 2.3 nella "
                            "zona di 3 km NE Norcia (PG)"));
    QCOMPARE(plan.isNew, isNew);
    if (isNew)
        QCOMPARE(plan.voice, voice);
    QCOMPARE(plan.message.value_or(QString()), message);
    QCOMPARE(plan.autoDisplay, autoDisplay);
}

void TestNewEventPlanner::plannerRemembers()
{
    NewEventPlanner planner;
    const NewEventSwitches on = switches(Qt::Checked);
    QVERIFY(!planner.plan(parsedEvent("2016-05-24T08:40:17", "2.3", "Norcia"), on).isNew);
    QCOMPARE(planner.lastEventTime(), QStringLiteral("24/05/2016 10.40.17"));
    QVERIFY(planner.plan(parsedEvent("2016-05-24T09:15:02", "4.1", "Amatrice"), on).isNew);
    QVERIFY(!planner.plan(parsedEvent("2016-05-24T09:15:02.99", "1.0", "Preci"), on).isNew);
    QCOMPARE(planner.announceText(),
             QStringLiteral("Rilevato alle 11 e 15 un evento sismico di magnitudo ML 1.0 nella "
                            "zona di Preci"));
}

QTEST_APPLESS_MAIN(TestNewEventPlanner)
#include "tst_neweventplanner.moc"
