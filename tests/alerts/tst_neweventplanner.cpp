#include "alerts/neweventplanner.h"
#include "readevents.h"

#include <QTest>
#include <QTimeZone>

Q_DECLARE_METATYPE(NewEventSwitches)

namespace {

// One event of a reply as the service writes it: its EventID and its line. Read into events
// when planned, after the test has set the time zone.
struct ReplyEvent
{
    QString id;
    QString line;
};

// The events of `reply` as the reader reads them.
QList<Event> read(const QList<ReplyEvent> &reply)
{
    QStringList lines;
    for (const ReplyEvent &event : reply)
        lines << event.line;
    return readEvents(lines);
}

// One event of a reply: EventID, UTC time, magnitude, place, and where it lies.
ReplyEvent replyEvent(const char *id, const char *utc, const char *magnitude, const char *place,
                      double latitude = 42.6775, double longitude = 13.2575)
{
    return {QLatin1String(id),
            QStringLiteral("%1|%2|%3|%4|9.2|AUTH||||ML|%5|AUTH|%6")
                .arg(QLatin1String(id), QLatin1String(utc), QString::number(latitude, 'f', 4),
                     QString::number(longitude, 'f', 4), QLatin1String(magnitude),
                     QLatin1String(place))};
}

QDateTime utc(int hour, int minute = 0)
{
    return QDateTime(QDate(2016, 5, 24), QTime(hour, minute), QTimeZone::utc());
}

// A refresh before every event below, so that each new one is announced.
const QDateTime kRefreshed = utc(6);

const ReplyEvent kA = replyEvent("1", "2016-05-24T06:00:00", "2.0", "Visso (MC)");
const ReplyEvent kB = replyEvent("2", "2016-05-24T07:00:00", "3.1", "Amatrice (RI)");
const ReplyEvent kC = replyEvent("3", "2016-05-24T08:40:17.15", "2.3", "3 km NE Norcia (PG)");
const ReplyEvent kD = replyEvent("4", "2016-05-24T09:00:00", "4.2", "Preci (PG)");
const ReplyEvent kE = replyEvent("5", "2016-05-24T10:00:00", "1.9", "Cascia (PG)");
const ReplyEvent kF = replyEvent("6", "2016-05-24T11:00:00", "2.7", "Ussita (MC)");
// The event C moved by the service: same EventID, another time and place.
const ReplyEvent kCMoved = replyEvent("3", "2016-05-24T08:41:02", "2.4", "Norcia (PG)");
const ReplyEvent kG = replyEvent("7", "2016-05-24T08:00:00", "2.5", "Accumoli (RI)");
const ReplyEvent kH = replyEvent("8", "2016-05-24T09:30:00", "2.2", "Norcia (PG)");

// Rome and places around it: Colonna 16 km away, Monte Compatri 13 km, Norcia 106 km.
const NamedPlace kRome{QStringLiteral("Roma"), {41.9028, 12.4964}};
constexpr double kColonna[] = {41.95, 12.68};
constexpr double kCompatri[] = {41.98, 12.62};

NewEventSwitches switches(Qt::CheckState autoDisplay = Qt::Checked, bool messages = false)
{
    NewEventSwitches s;
    s.voice.onlinePage = true;
    s.messages = messages;
    s.textelPresent = true;
    s.autoDisplay = autoDisplay;
    return s;
}

QStringList idsOf(const QList<ReplyEvent> &events)
{
    QStringList ids;
    for (const ReplyEvent &e : events)
        ids << e.id;
    return ids;
}

QStringList idsOf(const QList<Event> &events)
{
    QStringList ids;
    for (const Event &e : events)
        ids << e.id;
    return ids;
}

// Every text the alerts make about the events of `plan` reads as a sentence of its own.
bool readsAsSentences(const NewEventPlan &plan)
{
    QStringList texts = plan.sentences + plan.messages + plan.statusLines;
    for (const Notification &n : plan.notifications)
        texts << n.summary << n.body;
    return std::none_of(texts.cbegin(), texts.cend(), [](const QString &text) {
        return text.startsWith(QLatin1String("e altri")) ||
               text.startsWith(QLatin1String("e un altro"));
    });
}

} // namespace

Q_DECLARE_METATYPE(ReplyEvent)

// What the events of a reply set off, from the events seen before and the switches.
class TestNewEventPlanner : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void plan_data();
    void plan();
    void plannerRemembers();
    void importantFirst_data();
    void importantFirst();
    void olderEventsAreNotAnnounced_data();
    void olderEventsAreNotAnnounced();
    void nearHomeIsUrgent_data();
    void nearHomeIsUrgent();
    void sentencesAboutTheOthers_data();
    void sentencesAboutTheOthers();
    void seenEventsKeepIdsApart_data();
    void seenEventsKeepIdsApart();
    void rulesAndQuietHours_data();
    void rulesAndQuietHours();
    void whyAnEventStayedSilent_data();
    void whyAnEventStayedSilent();
};

void TestNewEventPlanner::initTestCase()
{
    qputenv("TZ", "Europe/Rome");
    tzset();
}

void TestNewEventPlanner::plan_data()
{
    QTest::addColumn<QList<ReplyEvent>>("before"); // the reply before; none: first refresh
    QTest::addColumn<QList<ReplyEvent>>("reply");  // newest first
    QTest::addColumn<NewEventSwitches>("switches");
    QTest::addColumn<QStringList>("announced"); // EventIDs named, the most important first
    QTest::addColumn<QStringList>("newIds");
    QTest::addColumn<int>("more");
    QTest::addColumn<int>("messages");
    QTest::addColumn<bool>("autoDisplay");

    using L = QList<ReplyEvent>;
    QTest::newRow("first refresh only remembers")
        << L() << L{kC, kB, kA} << switches() << QStringList() << QStringList() << 0 << 0 << false;
    QTest::newRow("the same events again") << L{kC, kB, kA} << L{kC, kB, kA} << switches()
                                           << QStringList() << QStringList() << 0 << 0 << false;
    QTest::newRow("one new event") << L{kB, kA} << L{kC, kB, kA} << switches() << QStringList{"3"}
                                   << QStringList{"3"} << 0 << 0 << true;
    QTest::newRow("two new events, strongest first")
        << L{kA} << L{kC, kB, kA} << switches() << QStringList{"2", "3"} << QStringList{"3", "2"}
        << 0 << 0 << true;
    QTest::newRow("two new events, the stronger newer")
        << L{kA} << L{kD, kC, kA} << switches() << QStringList{"4", "3"} << QStringList{"4", "3"}
        << 0 << 0 << true;
    QTest::newRow("five new events: the strongest three and the others")
        << L{kA} << L{kF, kE, kD, kC, kB, kA} << switches(Qt::Checked, true)
        << QStringList{"4", "2", "6"} << QStringList{"6", "5", "4", "3", "2"} << 2 << 4 << true;
    QTest::newRow("newest withdrawn: the one before is not new")
        << L{kC, kB, kA} << L{kB, kA} << switches() << QStringList() << QStringList() << 0 << 0
        << false;
    QTest::newRow("newest moved: same EventID, another time")
        << L{kC, kB, kA} << L{kCMoved, kB, kA} << switches() << QStringList() << QStringList() << 0
        << 0 << false;
    QTest::newRow("a late event below the newest")
        << L{kC, kA} << L{kC, kB, kA} << switches() << QStringList{"2"} << QStringList{"2"} << 0
        << 0 << true;
    QTest::newRow("messages on: one per event")
        << L{kA} << L{kC, kB, kA} << switches(Qt::Checked, true) << QStringList{"2", "3"}
        << QStringList{"3", "2"} << 0 << 2 << true;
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
    const NewEventPlan plan = planNewEvents(read(reply), QSet<QString>(seen.cbegin(), seen.cend()),
                                            before.isEmpty() ? QDateTime() : kRefreshed, switches);
    QCOMPARE(idsOf(plan.events), announced);
    QCOMPARE(plan.newIds, newIds);
    QCOMPARE(plan.more, more);
    QCOMPARE(plan.sentences.size(), announced.size() + (more > 0 ? 1 : 0));
    QCOMPARE(plan.notifications.size(), plan.sentences.size());
    QCOMPARE(plan.statusLines.size(), plan.sentences.size());
    QCOMPARE(plan.messages.size(), messages);
    QCOMPARE(plan.autoDisplay, autoDisplay);
    QCOMPARE(plan.older, 0);
    QVERIFY(readsAsSentences(plan));
    // Named in speech, in the status and on the desktop in the same order.
    for (qsizetype i = 0; i < announced.size(); ++i) {
        QCOMPARE(plan.notifications.at(i).eventId, announced.at(i));
        QVERIFY(plan.sentences.at(i).contains(plan.events.at(i).place));
        QVERIFY(plan.statusLines.at(i).endsWith(plan.events.at(i).place));
    }
    if (more > 0) {
        const QString others =
            QStringLiteral("Altri %1 nuovi eventi, il pi\u00f9 forte ").arg(more);
        QVERIFY2(plan.sentences.last().startsWith(others), qPrintable(plan.sentences.last()));
        QVERIFY2(plan.statusLines.last().startsWith(others), qPrintable(plan.statusLines.last()));
    }
}

void TestNewEventPlanner::plannerRemembers()
{
    // The sentence, the message, the notification and the status line of one new event, and
    // what the planner keeps of it.
    NewEventPlanner planner;
    NewEventSwitches on = switches(Qt::Checked, true);
    on.criticalFrom = 2.3;
    QVERIFY(!planner.plan(read({kB, kA}), on, kRefreshed).isNew());
    QCOMPARE(planner.lastEventTime(), QStringLiteral("24/05/2016 09.00.00"));
    const NewEventPlan plan = planner.plan(read({kC, kB, kA}), on, kRefreshed.addSecs(360));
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
    QCOMPARE(planner.announceText(), plan.sentences.first());

    // Refreshed again with nothing new: the newest sentence is built anew, nothing is planned.
    on.notifications = false;
    const NewEventPlan again = planner.plan(read({kC, kB, kA}), on, kRefreshed.addSecs(720));
    QVERIFY(!again.isNew());
    QVERIFY(again.notifications.isEmpty());
    QCOMPARE(again.newestSummary, QStringLiteral("M 2.3 3 km NE Norcia (PG), 24/05/2016 10.40.17"));
}

void TestNewEventPlanner::importantFirst_data()
{
    QTest::addColumn<QList<ReplyEvent>>("reply"); // newest first, every event new
    QTest::addColumn<NewEventSwitches>("switches");
    QTest::addColumn<QStringList>("named");     // EventIDs, in the order they are named
    QTest::addColumn<QString>("othersSummary"); // of the notification about the others
    QTest::addColumn<QString>("othersBody");
    QTest::addColumn<bool>("othersUrgent");

    using L = QList<ReplyEvent>;
    const ReplyEvent big = replyEvent("10", "2016-05-24T06:00:00", "4.8", "3 km E Colonna (RM)",
                                      kColonna[0], kColonna[1]);
    const ReplyEvent after1 = replyEvent("11", "2016-05-24T06:10:00", "2.6", "2 km N Colonna (RM)",
                                         kCompatri[0], kCompatri[1]);
    const ReplyEvent after2 = replyEvent("12", "2016-05-24T06:20:00", "1.9", "Frascati (RM)");
    const ReplyEvent after3 = replyEvent("13", "2016-05-24T06:30:00", "2.1", "Monte Porzio (RM)");
    QTest::newRow("the strongest before three later, smaller ones")
        << L{after3, after2, after1, big} << switches() << QStringList{"10", "11", "13"}
        << "Un altro nuovo evento: M 1.9 \u00b7 Frascati (RM)"
        << "M 1.9 \u00b7 Frascati (RM), 24/05/2016 08.20.00" << false;

    // Within 20 km of Rome: the weak event near home comes before the stronger far ones.
    NewEventSwitches radius = switches();
    radius.rules.home = kRome;
    radius.rules.radiusKm = 20;
    const ReplyEvent nearHome = replyEvent("20", "2016-05-24T07:00:00", "2.0",
                                           "2 km N Colonna (RM)", kCompatri[0], kCompatri[1]);
    L farAndNear{replyEvent("21", "2016-05-24T07:50:00", "2.5", "Visso (MC)"),
                 replyEvent("22", "2016-05-24T07:40:00", "3.5", "Norcia (PG)"),
                 replyEvent("23", "2016-05-24T07:30:00", "2.8", "Preci (PG)"),
                 replyEvent("24", "2016-05-24T07:20:00", "3.0", "Cascia (PG)"), nearHome};
    QTest::newRow("near home before stronger far ones")
        << farAndNear << radius << QStringList{"20", "22", "24"}
        << "Altri 2 nuovi eventi, il pi\u00f9 forte M 2.8 \u00b7 Preci (PG)"
        << "M 2.8 \u00b7 Preci (PG), 24/05/2016 09.30.00\n"
           "M 2.5 \u00b7 Visso (MC), 24/05/2016 09.50.00"
        << false;

    // Of equal magnitudes the nearer to home first, even when it is older.
    NewEventSwitches home = switches();
    home.rules.home = kRome;
    QTest::newRow("equal magnitudes: the nearer first")
        << L{replyEvent("30", "2016-05-24T08:20:00", "3.0", "Norcia (PG)"),
             replyEvent("31", "2016-05-24T08:10:00", "3.5", "Cascia (PG)"),
             replyEvent("32", "2016-05-24T08:00:00", "3.0", "Colonna (RM)", kColonna[0],
                        kColonna[1])}
        << home << QStringList{"31", "32", "30"} << QString() << QString() << false;

    // A magnitude that cannot be read is alerted, after every one that can.
    QTest::newRow("an unreadable magnitude last")
        << L{replyEvent("40", "2016-05-24T08:30:00", "--", "Ussita (MC)"),
             replyEvent("41", "2016-05-24T08:20:00", "1.0", "Visso (MC)"),
             replyEvent("42", "2016-05-24T08:10:00", "2.0", "Norcia (PG)"),
             replyEvent("43", "2016-05-24T08:00:00", "1.5", "Preci (PG)")}
        << switches() << QStringList{"42", "43", "41"}
        << "Un altro nuovo evento: M -- \u00b7 Ussita (MC)"
        << "M -- \u00b7 Ussita (MC), 24/05/2016 10.30.00" << false;

    L ten;
    for (int i = 0; i < 10; ++i) {
        const QByteArray id = QByteArray::number(50 + i);
        const QByteArray time = "2016-05-24T09:0" + QByteArray::number(i) + ":00";
        const QByteArray magnitude = "1." + QByteArray::number(i);
        ten.prepend(
            replyEvent(id.constData(), time.constData(), magnitude.constData(), "Visso (MC)"));
    }
    QTest::newRow("more than five others: the body goes on")
        << ten << switches() << QStringList{"59", "58", "57"}
        << "Altri 7 nuovi eventi, il pi\u00f9 forte M 1.6 \u00b7 Visso (MC)"
        << "M 1.6 \u00b7 Visso (MC), 24/05/2016 11.06.00\n"
           "M 1.5 \u00b7 Visso (MC), 24/05/2016 11.05.00\n"
           "M 1.4 \u00b7 Visso (MC), 24/05/2016 11.04.00\n"
           "M 1.3 \u00b7 Visso (MC), 24/05/2016 11.03.00\n"
           "M 1.2 \u00b7 Visso (MC), 24/05/2016 11.02.00\n"
           "\u2026e altri 2"
        << false;

    QTest::newRow("four strong events: the others are urgent too")
        << L{replyEvent("60", "2016-05-24T09:30:00", "4.2", "Visso (MC)"),
             replyEvent("61", "2016-05-24T09:20:00", "4.3", "Norcia (PG)"),
             replyEvent("62", "2016-05-24T09:10:00", "4.4", "Preci (PG)"),
             replyEvent("63", "2016-05-24T09:00:00", "4.5", "Cascia (PG)")}
        << switches() << QStringList{"63", "62", "61"}
        << "Un altro nuovo evento: M 4.2 \u00b7 Visso (MC)"
        << "M 4.2 \u00b7 Visso (MC), 24/05/2016 11.30.00" << true;
}

void TestNewEventPlanner::importantFirst()
{
    QFETCH(QList<ReplyEvent>, reply);
    QFETCH(NewEventSwitches, switches);
    QFETCH(QStringList, named);
    QFETCH(QString, othersSummary);
    QFETCH(QString, othersBody);
    QFETCH(bool, othersUrgent);

    const NewEventPlan plan = planNewEvents(read(reply), SeenEvents(), kRefreshed, switches);
    QCOMPARE(idsOf(plan.events), named);
    QVERIFY(readsAsSentences(plan));
    QCOMPARE(plan.more, int(reply.size() - named.size()));
    QStringList notified;
    for (const Notification &n : plan.notifications)
        notified << n.eventId;
    if (othersSummary.isEmpty()) {
        QCOMPARE(notified, named);
        return;
    }
    QCOMPARE(notified, named + QStringList{QString()});
    const Notification &others = plan.notifications.last();
    QCOMPARE(others.summary, othersSummary);
    QCOMPARE(others.body, othersBody);
    QCOMPARE(others.critical, othersUrgent);
    QCOMPARE(plan.statusLines.last(), othersSummary);
    QCOMPARE(plan.sentences.size(), named.size() + 1);
    QCOMPARE(plan.statusLines.size(), named.size() + 1);
}

void TestNewEventPlanner::olderEventsAreNotAnnounced_data()
{
    QTest::addColumn<QDateTime>("previous"); // the last refresh whose reply was read; null: none
    QTest::addColumn<QList<ReplyEvent>>("reply");
    QTest::addColumn<QStringList>("announced");
    QTest::addColumn<int>("older");
    QTest::addColumn<QStringList>("newIds");

    using L = QList<ReplyEvent>;
    QTest::newRow("older than an hour before the previous refresh")
        << utc(10) << L{kC} << QStringList() << 1 << QStringList{"3"};
    QTest::newRow("inside the hour")
        << utc(10) << L{kH} << QStringList{"8"} << 0 << QStringList{"8"};
    QTest::newRow("an hour before, to the second")
        << utc(10) << L{kD} << QStringList{"4"} << 0 << QStringList{"4"};
    QTest::newRow("after an outage: refreshed 5 hours ago, the event 3 hours ago")
        << utc(6) << L{kG} << QStringList{"7"} << 0 << QStringList{"7"};
    // E (1.9) and A (2.0) lie below the threshold of 2.1.
    QTest::newRow("old and new together")
        << utc(10) << L{kF, kE, kD, kC, kB, kA} << QStringList{"4", "6"} << 3
        << QStringList{"6", "5", "4", "3", "2", "1"};
    QTest::newRow("older ones below the threshold are counted too")
        << utc(10) << L{kF, kA} << QStringList{"6"} << 1 << QStringList{"6", "1"};
    QTest::newRow("first refresh: nothing announced, nothing counted")
        << QDateTime() << L{kF, kE, kD, kC, kB, kA} << QStringList() << 0 << QStringList();
}

void TestNewEventPlanner::olderEventsAreNotAnnounced()
{
    QFETCH(QDateTime, previous);
    QFETCH(QList<ReplyEvent>, reply);
    QFETCH(QStringList, announced);
    QFETCH(int, older);
    QFETCH(QStringList, newIds);

    NewEventSwitches s = switches();
    s.listThreshold = 2.1;
    const NewEventPlan plan = planNewEvents(read(reply), SeenEvents(), previous, s);
    QCOMPARE(idsOf(plan.events), announced);
    QCOMPARE(plan.older, older);
    QCOMPARE(plan.newIds, newIds);
    QCOMPARE(plan.notifications.size(), announced.size());
    QCOMPARE(plan.sentences.size(), announced.size());
    QCOMPARE(plan.autoDisplay, !announced.isEmpty());
}

void TestNewEventPlanner::nearHomeIsUrgent_data()
{
    QTest::addColumn<QString>("magnitude");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("radiusKm"); // 0: none
    QTest::addColumn<bool>("critical");

    QTest::newRow("ML 3.1 at 16 km, within 20 km")
        << "3.1" << kColonna[0] << kColonna[1] << 20.0 << true;
    QTest::newRow("ML 3.1 at 16 km, within 10 km")
        << "3.1" << kColonna[0] << kColonna[1] << 10.0 << false;
    QTest::newRow("ML 3.1 at 16 km, no radius")
        << "3.1" << kColonna[0] << kColonna[1] << 0.0 << false;
    QTest::newRow("Mw 4.2 at 489 km") << "4.2" << 38.20 << 15.60 << 20.0 << true;
    QTest::newRow("ML 3.1 at 106 km") << "3.1" << 42.6775 << 13.2575 << 20.0 << false;
}

void TestNewEventPlanner::nearHomeIsUrgent()
{
    QFETCH(QString, magnitude);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(double, radiusKm);
    QFETCH(bool, critical);

    NewEventSwitches s = switches();
    s.rules.home = kRome;
    if (radiusKm > 0)
        s.rules.radiusKm = radiusKm;
    const ReplyEvent quake = replyEvent("9", "2016-05-24T09:00:00", qPrintable(magnitude),
                                        "Colonna (RM)", latitude, longitude);
    const NewEventPlan plan = planNewEvents(read({quake}), SeenEvents(), kRefreshed, s);
    QCOMPARE(plan.notifications.size(), 1);
    QCOMPARE(plan.notifications.first().critical, critical);
}

void TestNewEventPlanner::sentencesAboutTheOthers_data()
{
    QTest::addColumn<QString>("made");
    QTest::addColumn<QString>("expected");

    const QString strongest = QStringLiteral("M 2.6 \u00b7 2 km N Colonna (RM)");
    QTest::newRow("one other") << moreEventsSentence(1, strongest)
                               << "Un altro nuovo evento: M 2.6 \u00b7 2 km N Colonna (RM)";
    QTest::newRow("three others")
        << moreEventsSentence(3, strongest)
        << "Altri 3 nuovi eventi, il pi\u00f9 forte M 2.6 \u00b7 2 km N Colonna (RM)";
    QTest::newRow("one older") << olderEventsLine(1)
                               << "1 evento pi\u00f9 vecchio entrato nell'elenco, senza avviso";
    QTest::newRow("twelve older") << olderEventsLine(12)
                                  << "12 eventi pi\u00f9 vecchi entrati nell'elenco, senza avviso";
}

void TestNewEventPlanner::sentencesAboutTheOthers()
{
    QFETCH(QString, made);
    QFETCH(QString, expected);
    QCOMPARE(made, expected);
}

void TestNewEventPlanner::rulesAndQuietHours_data()
{
    QTest::addColumn<NewEventSwitches>("switches");
    QTest::addColumn<QStringList>("announced"); // EventIDs alerted, the most important first
    QTest::addColumn<int>("sentences");         // of them heard now
    QTest::addColumn<QString>("bodyEnd");       // the end of the first notification's body

    // New: B (3.1), C (2.3), D (4.2), all 44 km from Rieti and about 400 km from Milano.
    NewEventSwitches magnitude = switches();
    magnitude.rules.minMagnitude = 3.0;
    QTest::newRow("from magnitude 3") << magnitude << QStringList{"4", "2"} << 2 << " km";

    NewEventSwitches near = switches();
    near.rules.minMagnitude = 5.0;
    near.rules.home = NamedPlace{QStringLiteral("Rieti"), {42.4046, 12.8624}};
    near.rules.radiusKm = 100;
    QTest::newRow("weak, but near home")
        << near << QStringList{"4", "2", "3"} << 3 << ", a 44 km da Rieti";
    near.rules.home = NamedPlace{QStringLiteral("Milano"), {45.4642, 9.19}};
    QTest::newRow("weak and far from home") << near << QStringList() << 0 << "";

    NewEventSwitches night = switches();
    night.rules.quietFrom = QTime(23, 0);
    night.rules.quietTo = QTime(7, 0);
    night.now = QTime(3, 0);
    QTest::newRow("at night only the strong is heard")
        << night << QStringList{"4", "2", "3"} << 1 << " km";
    night.now = QTime(8, 0);
    QTest::newRow("in the morning all are heard")
        << night << QStringList{"4", "2", "3"} << 3 << " km";
}

void TestNewEventPlanner::rulesAndQuietHours()
{
    QFETCH(NewEventSwitches, switches);
    QFETCH(QStringList, announced);
    QFETCH(int, sentences);
    QFETCH(QString, bodyEnd);

    const QSet<QString> seen{kA.id};
    const NewEventPlan plan = planNewEvents(read({kD, kC, kB, kA}), seen, kRefreshed, switches);
    QCOMPARE(idsOf(plan.events), announced);
    QCOMPARE(plan.newIds, (QStringList{"4", "3", "2"})); // the list marks every new event
    QCOMPARE(plan.sentences.size(), sentences);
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

    QTest::newRow("the same number") << "44100123"
                                     << "44100123" << true;
    QTest::newRow("another number") << "44100123"
                                    << "44100124" << false;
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
    QTest::newRow("past 64 bits") << "18446744073709551617"
                                  << "1" << false;
    QTest::newRow("letters") << "smi:ingv/123"
                             << "smi:ingv/123" << true;
    QTest::newRow("digits and letters") << "123a"
                                        << "123" << false;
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
    QVERIFY(ids.contains(seen));
}

void TestNewEventPlanner::whyAnEventStayedSilent_data()
{
    QTest::addColumn<ReplyEvent>("event");
    QTest::addColumn<NewEventSwitches>("switches");
    QTest::addColumn<QDateTime>("previousRefresh"); // none: the first refresh
    QTest::addColumn<QString>("reason");            // empty: announced and heard

    NewEventSwitches plain = switches();
    plain.listThreshold = 2.0;
    NewEventSwitches rules = plain;
    rules.rules.minMagnitude = 3.0;
    NewEventSwitches nearRome = rules;
    nearRome.rules.home = kRome;
    nearRome.rules.radiusKm = 100;
    NewEventSwitches night = plain;
    night.rules.quietFrom = QTime(22, 0);
    night.rules.quietTo = QTime(7, 0);
    night.now = QTime(23, 30);

    QTest::newRow("announced") << kB << plain << kRefreshed << QString();
    QTest::newRow("seen at the start")
        << kB << plain << QDateTime() << QStringLiteral("gi\u00e0 in elenco all'avvio");
    QTest::newRow("under the rules' magnitude")
        << kC << rules << kRefreshed << QStringLiteral("M 2.3 sotto 3.0");
    QTest::newRow("under the magnitude, beyond the radius")
        << kC << nearRome << kRefreshed
        << QStringLiteral("M 2.3 sotto 3.0 e a 106 km da Roma (raggio 100 km)");
    QTest::newRow("a magnitude that does not read is announced")
        << replyEvent("9", "2016-05-24T08:40:17", "--", "Norcia (PG)") << nearRome << kRefreshed
        << QString();
    QTest::newRow("first seen hours after it happened")
        << replyEvent("9", "2016-05-24T03:00:00", "3.5", "Norcia (PG)") << plain << kRefreshed
        << QStringLiteral("entrato nell'elenco pi\u00f9 di un'ora dopo");
    QTest::newRow("in the quiet hours")
        << kC << night << kRefreshed << QStringLiteral("ore di silenzio: solo notifica");
}

void TestNewEventPlanner::whyAnEventStayedSilent()
{
    QFETCH(ReplyEvent, event);
    QFETCH(NewEventSwitches, switches);
    QFETCH(QDateTime, previousRefresh);
    QFETCH(QString, reason);
    const NewEventPlan plan = planNewEvents(read({event}), SeenEvents(), previousRefresh, switches);
    QCOMPARE(plan.silent.value(event.id), reason);
    QCOMPARE(plan.silent.size(), reason.isEmpty() ? 0 : 1);
}

QTEST_APPLESS_MAIN(TestNewEventPlanner)
#include "tst_neweventplanner.moc"
