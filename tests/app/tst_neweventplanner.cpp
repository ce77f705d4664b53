/*
 * Tests how a refresh reply, listed newest first, becomes a plan: which events are announced,
 * which EventIDs are marked new, how many are left over, and the sentences, notifications, status
 * lines and messages built for them. Most rows call planNewEvents with the IDs seen before and
 * whether this is the first refresh. plannerRemembers drives one NewEventPlanner through two calls
 * to check what it keeps between them. Magnitude, distance and quiet-hour rules are checked
 * against one fixed reply, and SeenEvents is checked to compare IDs as exact text.
 */
#include "app/neweventplanner.h"

#include <QTest>

// Lets NewEventSwitches go through QTest data columns and QFETCH.
Q_DECLARE_METATYPE(NewEventSwitches)

namespace {

// One event of a reply: EventID, UTC time, magnitude, place.
ReplyEvent event(const char *id, const char *utc, const char *magnitude, const char *place)
{
    // Every event shares latitude 42.6775, longitude 13.2575, depth 9.2 and the ML type, so the
    // distance and depth expectations below hold for each of them; only id, time, magnitude and
    // place change.
    return {QLatin1String(id), QStringLiteral("%1|%2|42.6775|13.2575|9.2|AUTH||||ML|%3|AUTH|%4")
                                   .arg(QLatin1String(id), QLatin1String(utc),
                                        QLatin1String(magnitude), QLatin1String(place))};
}

// A is the oldest and F the newest; replies list them newest first.
const ReplyEvent kA = event("1", "2016-05-24T06:00:00", "2.0", "Visso (MC)");
const ReplyEvent kB = event("2", "2016-05-24T07:00:00", "3.1", "Amatrice (RI)");
// The only time with fractions of a second: plannerRemembers expects 08:40:17.15 UTC shown as
// 10.40.17, in Rome summer time with the fraction dropped.
const ReplyEvent kC = event("3", "2016-05-24T08:40:17.15", "2.3", "3 km NE Norcia (PG)");
const ReplyEvent kD = event("4", "2016-05-24T09:00:00", "4.2", "Preci (PG)");
const ReplyEvent kE = event("5", "2016-05-24T10:00:00", "1.9", "Cascia (PG)");
const ReplyEvent kF = event("6", "2016-05-24T11:00:00", "2.7", "Ussita (MC)");
// The event C moved by the service: same EventID, another time and place.
const ReplyEvent kCMoved = event("3", "2016-05-24T08:41:02", "2.4", "Norcia (PG)");

// Sets the voice page and textel the way every row here needs them; only Auto and messages change
// from row to row. By default Auto is fully checked and messages are off.
NewEventSwitches switches(Qt::CheckState autoDisplay = Qt::Checked, bool messages = false)
{
    NewEventSwitches s;
    s.voice.onlinePage = true;
    s.messages = messages;
    s.textelPresent = true;
    s.autoDisplay = autoDisplay;
    return s;
}

// Keeps the reply's order; the planner receives the result as a set, so that order plays no part
// there.
QStringList idsOf(const QList<ReplyEvent> &events)
{
    QStringList ids;
    for (const ReplyEvent &e : events)
        ids << e.id;
    return ids;
}

} // namespace

// What the events of a reply set off, from the events seen before and the switches.
class TestNewEventPlanner : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void plan_data();
    void plan();
    void plannerRemembers();
    void seenEventsKeepIdsApart_data();
    void seenEventsKeepIdsApart();
    void rulesAndQuietHours_data();
    void rulesAndQuietHours();
};

void TestNewEventPlanner::initTestCase()
{
    // Fixes the local zone so UTC times in the rows become the Rome times in the expected text;
    // tzset makes the C library read the new TZ.
    qputenv("TZ", "Europe/Rome");
    tzset();
}

void TestNewEventPlanner::plan_data()
{
    QTest::addColumn<QList<ReplyEvent>>("before"); // the reply before; none: first refresh
    QTest::addColumn<QList<ReplyEvent>>("reply");  // newest first
    QTest::addColumn<NewEventSwitches>("switches");
    QTest::addColumn<QStringList>("announced"); // EventIDs, oldest first
    QTest::addColumn<QStringList>("newIds");
    // New events beyond the announced ones, summed up in one extra sentence.
    QTest::addColumn<int>("more");
    // How many message texts the plan holds.
    QTest::addColumn<int>("messages");
    QTest::addColumn<bool>("autoDisplay");

    using L = QList<ReplyEvent>;
    // With no earlier reply nothing is new, though every event is still new to the planner.
    QTest::newRow("first refresh only remembers")
        << L() << L{kC, kB, kA} << switches() << QStringList() << QStringList() << 0 << 0 << false;
    QTest::newRow("the same events again") << L{kC, kB, kA} << L{kC, kB, kA} << switches()
                                           << QStringList() << QStringList() << 0 << 0 << false;
    QTest::newRow("one new event") << L{kB, kA} << L{kC, kB, kA} << switches() << QStringList{"3"}
                                   << QStringList{"3"} << 0 << 0 << true;
    QTest::newRow("two new events, oldest first")
        << L{kA} << L{kC, kB, kA} << switches() << QStringList{"2", "3"} << QStringList{"3", "2"}
        << 0 << 0 << true;
    // One event seen and five new: the newest three are announced and the other two make more = 2.
    // The four messages match the four sentences: three events plus the summing line.
    QTest::newRow("five new events: the newest three and the others")
        << L{kA} << L{kF, kE, kD, kC, kB, kA} << switches(Qt::Checked, true)
        << QStringList{"4", "5", "6"} << QStringList{"6", "5", "4", "3", "2"} << 2 << 4 << true;
    // The seen IDs are C, B and A; C is gone from the reply and B is already seen, so nothing is
    // new.
    QTest::newRow("newest withdrawn: the one before is not new")
        << L{kC, kB, kA} << L{kB, kA} << switches() << QStringList() << QStringList() << 0 << 0
        << false;
    // Only the EventID decides whether an event was seen, so C with a new time and place is not
    // new.
    QTest::newRow("newest moved: same EventID, another time")
        << L{kC, kB, kA} << L{kCMoved, kB, kA} << switches() << QStringList() << QStringList() << 0
        << 0 << false;
    // B is older than the newest C but was never seen, so it is still new.
    QTest::newRow("a late event below the newest")
        << L{kC, kA} << L{kC, kB, kA} << switches() << QStringList{"2"} << QStringList{"2"} << 0
        << 0 << true;
    QTest::newRow("messages on: one per event")
        << L{kA} << L{kC, kB, kA} << switches(Qt::Checked, true) << QStringList{"2", "3"}
        << QStringList{"3", "2"} << 0 << 2 << true;
    // Partially checked Auto leaves autoDisplay false while the event is still announced.
    QTest::newRow("grey Auto counts as off")
        << L{kB, kA} << L{kC, kB, kA} << switches(Qt::PartiallyChecked) << QStringList{"3"}
        << QStringList{"3"} << 0 << 0 << false;
}

void TestNewEventPlanner::plan()
{
    QFETCH(QList<ReplyEvent>, before);
    QFETCH(QList<ReplyEvent>, reply);
    QFETCH(NewEventSwitches, switches);
    QFETCH(QStringList, announced);
    QFETCH(QStringList, newIds);
    QFETCH(int, more);
    QFETCH(int, messages);
    QFETCH(bool, autoDisplay);

    const QStringList seen = idsOf(before);
    const NewEventPlan plan =
        planNewEvents(reply, QSet<QString>(seen.cbegin(), seen.cend()), before.isEmpty(), switches);
    QStringList ids;
    for (const ParsedEvent &e : plan.events)
        ids << e.id;
    QCOMPARE(ids, announced);
    QCOMPARE(plan.newIds, newIds);
    QCOMPARE(plan.more, more);
    // One sentence per announced event, plus one summing the rest when more is positive; with five
    // new events that is 3 + 1 = 4.
    QCOMPARE(plan.sentences.size(), announced.size() + (more > 0 ? 1 : 0));
    QCOMPARE(plan.notifications.size(), plan.sentences.size());
    QCOMPARE(plan.statusLines.size(), plan.sentences.size());
    QCOMPARE(plan.messages.size(), messages);
    QCOMPARE(plan.autoDisplay, autoDisplay);
    if (more > 0) {
        QCOMPARE(plan.sentences.last(), QStringLiteral("e altri %1 eventi").arg(more));
        QCOMPARE(plan.statusLines.last(),
                 QStringLiteral("Nuovi eventi: e altri %1 eventi").arg(more));
    }
}

void TestNewEventPlanner::plannerRemembers()
{
    // The sentence, the message, the notification and the status line of one new event, and
    // what the planner keeps of it.
    NewEventPlanner planner;
    NewEventSwitches on = switches(Qt::Checked, true);
    // criticalFrom equals C's magnitude, and the notification below is critical, so reaching the
    // threshold exactly is enough.
    on.criticalFrom = 2.3;
    // The first call is a first refresh, so nothing is new, yet the newest time is kept.
    QVERIFY(!planner.plan({kB, kA}, on).isNew());
    // B, the newest, at 07:00 UTC is 09.00.00 in Rome at UTC+2.
    QCOMPARE(planner.lastEventTime(), QStringLiteral("24/05/2016 09.00.00"));
    // The planner remembers B and A from the call before, so only C is new.
    const NewEventPlan plan = planner.plan({kC, kB, kA}, on);
    QCOMPARE(plan.sentences,
             QStringList{"Rilevato alle 10 e 40 un evento sismico di magnitudo ML 2.3 nella zona "
                         "di 3 km NE Norcia (PG)"});
    QCOMPARE(plan.messages, QStringList{"Zona: 3 km NE Norcia (PG)|Data: 24/05/2016-10.40.17|Ml: "
                                        "ML 2.3|Prof: 9.2km|Coor: 42.6775-13.2575|"});
    QCOMPARE(plan.statusLines, QStringList{"Nuovo evento: M 2.3 3 km NE Norcia (PG)"});
    QCOMPARE(plan.notifications.size(), 1);
    QCOMPARE(plan.notifications.first().eventId, QStringLiteral("3"));
    QCOMPARE(plan.notifications.first().summary,
             QStringLiteral("M 2.3 \u00b7 3 km NE Norcia (PG)"));
    QCOMPARE(plan.notifications.first().body,
             QStringLiteral("24/05/2016 10.40.17 (ora locale), profondit\u00e0 9.2 km"));
    QVERIFY(plan.notifications.first().critical);
    QCOMPARE(planner.lastEventTime(), QStringLiteral("24/05/2016 10.40.17"));
    // announceText gives back the sentence of the newest announced event.
    QCOMPARE(planner.announceText(), plan.sentences.first());

    // Refreshed again with nothing new: the newest sentence is built anew, nothing is planned.
    on.notifications = false;
    // Same reply again, so nothing is new; with notifications off none is built, but the newest
    // summary is still filled in.
    const NewEventPlan again = planner.plan({kC, kB, kA}, on);
    QVERIFY(!again.isNew());
    QVERIFY(again.notifications.isEmpty());
    QCOMPARE(again.newestSummary, QStringLiteral("M 2.3 3 km NE Norcia (PG), 24/05/2016 10.40.17"));
}

void TestNewEventPlanner::rulesAndQuietHours_data()
{
    QTest::addColumn<NewEventSwitches>("switches");
    QTest::addColumn<QStringList>("announced"); // EventIDs alerted, oldest first
    QTest::addColumn<int>("sentences");         // of them heard now
    QTest::addColumn<QString>("bodyEnd");       // the end of the first notification's body

    // New: B (3.1), C (2.3), D (4.2), all 44 km from Rieti and about 400 km from Milano.
    NewEventSwitches magnitude = switches();
    // Only B (3.1) and D (4.2) reach 3.0; C (2.3) is left out.
    magnitude.rules.minMagnitude = 3.0;
    // Without a home place the body ends at the depth, with no distance part.
    QTest::newRow("from magnitude 3") << magnitude << QStringList{"2", "4"} << 2 << " km";

    NewEventSwitches near = switches();
    near.rules.minMagnitude = 5.0;
    // About 44 km from every event, inside the 100 km radius, so all three pass even though none
    // reaches 5.0.
    near.rules.home = HomePlace{QStringLiteral("Rieti"), {42.4046, 12.8624}};
    near.rules.radiusKm = 100;
    QTest::newRow("weak, but near home")
        << near << QStringList{"2", "3", "4"} << 3 << ", a 44 km da Rieti";
    // Milano is far outside the radius and no event reaches 5.0, so nothing is alerted.
    near.rules.home = HomePlace{QStringLiteral("Milano"), {45.4642, 9.19}};
    QTest::newRow("weak and far from home") << near << QStringList() << 0 << "";

    NewEventSwitches night = switches();
    night.rules.quietFrom = QTime(23, 0);
    night.rules.quietTo = QTime(7, 0);
    // 03:00 lies inside quiet hours that run across midnight; all three are alerted but only one
    // sentence is heard.
    night.now = QTime(3, 0);
    QTest::newRow("at night only the strong is heard")
        << night << QStringList{"2", "3", "4"} << 1 << " km";
    // 08:00 is after the quiet hours end, so every sentence is heard again.
    night.now = QTime(8, 0);
    QTest::newRow("in the morning all are heard")
        << night << QStringList{"2", "3", "4"} << 3 << " km";
}

void TestNewEventPlanner::rulesAndQuietHours()
{
    QFETCH(NewEventSwitches, switches);
    QFETCH(QStringList, announced);
    QFETCH(int, sentences);
    QFETCH(QString, bodyEnd);

    const QSet<QString> seen{kA.id};
    // A is seen and this is not a first refresh, so D, C and B are new.
    const NewEventPlan plan = planNewEvents({kD, kC, kB, kA}, seen, false, switches);
    QStringList ids;
    for (const ParsedEvent &e : plan.events)
        ids << e.id;
    QCOMPARE(ids, announced);
    QCOMPARE(plan.newIds, (QStringList{"4", "3", "2"})); // the list marks every new event
    QCOMPARE(plan.sentences.size(), sentences);
    // Each alerted event gets a notification, even when quiet hours keep its sentence silent.
    QCOMPARE(plan.notifications.size(), announced.size());
    if (!announced.isEmpty())
        QVERIFY2(plan.notifications.first().body.endsWith(bodyEnd),
                 qPrintable(plan.notifications.first().body));
}

void TestNewEventPlanner::seenEventsKeepIdsApart_data()
{
    QTest::addColumn<QString>("seen");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("known");

    // Each row inserts one ID and asks for another; IDs match only as identical text, never as
    // numbers.
    QTest::newRow("the same number") << "44100123"
                                     << "44100123" << true;
    QTest::newRow("another number") << "44100123"
                                    << "44100124" << false;
    // Read as numbers these two would be equal; as text they stay apart.
    QTest::newRow("a leading zero is another id") << "0123"
                                                  << "123" << false;
    QTest::newRow("and the other way") << "123"
                                       << "0123" << false;
    QTest::newRow("zero") << "0"
                          << "0" << true;
    QTest::newRow("18 digits") << "999999999999999999"
                               << "999999999999999999" << true;
    QTest::newRow("19 digits, kept as text") << "1000000000000000001"
                                             << "1000000000000000001" << true;
    // As an unsigned 64-bit number 2^64 + 1 would wrap to 1; kept as text it stays apart from 1.
    QTest::newRow("past 64 bits") << "18446744073709551617"
                                  << "1" << false;
    QTest::newRow("letters") << "smi:ingv/123"
                             << "smi:ingv/123" << true;
    QTest::newRow("digits and letters") << "123a"
                                        << "123" << false;
    // A leading plus sign makes the ID different text.
    QTest::newRow("a number is not its text with a sign") << "123"
                                                          << "+123" << false;
    QTest::newRow("empty") << ""
                           << "" << true;
}

void TestNewEventPlanner::seenEventsKeepIdsApart()
{
    QFETCH(QString, seen);
    QFETCH(QString, asked);
    QFETCH(bool, known);

    SeenEvents ids;
    ids.insert(seen);
    QCOMPARE(ids.contains(asked), known);
    // Whatever the row, the inserted ID itself is always found.
    QVERIFY(ids.contains(seen));
}

// QTEST_APPLESS_MAIN runs these tests without creating a QApplication.
QTEST_APPLESS_MAIN(TestNewEventPlanner)
#include "tst_neweventplanner.moc"
