/*
 * Tests eventChanges, which compares two event lists by id, and EventCatalog, which holds the
 * latest list and announces what differs. eventChanges reports added events, updated ones with the
 * differing fields and both values, and removed ones. The catalog's takeRefresh returns the same
 * result and emits eventsAdded, eventsUpdated, eventsRemoved, listingChanged and then refreshed.
 * Each signal is emitted after the catalog already holds the new state. takeRefresh also takes the
 * listed subset and its text order, while put and remove change one event at a time without
 * emitting refreshed.
 */
#include "feed/eventcatalog.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// An event as a refresh reads it: the values the catalog compares, and a line of its own.
Event quake(const QString &id, const QString &magnitude = QStringLiteral("2.3"),
            const QString &place = QStringLiteral("Norcia (PG)"), int minute = 40,
            const QString &latitude = QStringLiteral("42.6775"),
            const QString &author = QStringLiteral("SURVEY-INGV"))
{
    // Only the id, magnitude, place, minute, latitude and author vary, and line and row are built
    // from them, so two calls with the same arguments give equal events.
    Event e;
    e.id = id;
    e.utcTime = QDateTime(QDate(2016, 5, 24), QTime(8, minute), Qt::UTC);
    e.localTime = e.utcTime.toOffsetFromUtc(7200);
    e.localTimeText = e.localTime.toString(QStringLiteral("dd/MM/yyyy HH.mm.ss"));
    e.magnitudeType = QStringLiteral("ML");
    e.magnitudeText = magnitude;
    e.magnitude = magnitude.toDouble();
    e.place = place;
    e.latitudeText = latitude;
    e.longitudeText = QStringLiteral("13.2575");
    e.depthText = QStringLiteral("9.2");
    e.author = author;
    // line starts with the magnitude text and the place, so the catalog's text order sorts these
    // events by magnitude first.
    e.line = magnitude + QLatin1Char('|') + place + QLatin1Char('|') + id;
    e.row = place + id;
    return e;
}

QStringList idsOf(const QList<Event> &events)
{
    QStringList ids;
    for (const Event &e : events)
        ids << e.id;
    return ids;
}

// Names the set flags in a fixed order joined by '+', so one string checks every flag of an
// update; no flags give an empty string.
QString fieldNames(EventFields fields)
{
    QStringList names;
    if (fields & EventField::Magnitude)
        names << QStringLiteral("magnitude");
    if (fields & EventField::Place)
        names << QStringLiteral("place");
    if (fields & EventField::Time)
        names << QStringLiteral("time");
    if (fields & EventField::Location)
        names << QStringLiteral("location");
    if (fields & EventField::Other)
        names << QStringLiteral("other");
    return names.join(QLatin1Char('+'));
}

// "id: fields" for each update, with its values before and after checked against the lists.
QStringList updatesOf(const QList<EventUpdate> &updates)
{
    QStringList told;
    for (const EventUpdate &u : updates)
        told << u.after.id + QStringLiteral(": ") + fieldNames(u.fields);
    return told;
}

} // namespace

class TestEventCatalog : public QObject
{
    Q_OBJECT

private slots:
    void changes_data();
    void changes();
    void updateCarriesBothValues();
    void refreshTellsInOrder();
    void quietRefreshTellsOnlyRefreshed();
    void putAndRemove();
};

void TestEventCatalog::changes_data()
{
    QTest::addColumn<QList<Event>>("before");
    QTest::addColumn<QList<Event>>("after");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("updated");
    QTest::addColumn<QStringList>("removed");

    using L = QList<Event>;
    // Three ids that differ in magnitude, place and minute, so mixing one up with another shows in
    // the result.
    const Event a = quake("1");
    const Event b = quake("2", "3.1", "Visso (MC)", 30);
    const Event c = quake("3", "1.9", "Cascia (PG)", 20);

    QTest::newRow("first refresh")
        << L{} << L{a, b} << QStringList{"1", "2"} << QStringList{} << QStringList{};
    QTest::newRow("nothing changed")
        << L{a, b} << L{a, b} << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("a new event on top")
        << L{a, b} << L{c, a, b} << QStringList{"3"} << QStringList{} << QStringList{};
    // Matching is by id: c and b only change position here, which is no update.
    QTest::newRow("an event withdrawn")
        << L{c, a, b} << L{c, b} << QStringList{} << QStringList{} << QStringList{"1"};
    QTest::newRow("all gone") << L{a, b} << L{} << QStringList{} << QStringList{}
                              << QStringList{"1", "2"};
    QTest::newRow("order alone is no change")
        << L{a, b} << L{b, a} << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("magnitude revised") << L{a} << L{quake("1", "2.5")} << QStringList{}
                                       << QStringList{"1: magnitude"} << QStringList{};
    // Only the magnitude type changes, and it is reported under the magnitude flag, as the type
    // goes with the value.
    QTest::newRow("magnitude type revised") << L{a} << L{[&] {
        Event e = a;
        e.magnitudeType = QStringLiteral("Mw");
        return e;
    }()} << QStringList{} << QStringList{"1: magnitude"}
                                            << QStringList{};
    QTest::newRow("place renamed") << L{a} << L{quake("1", "2.3", "3 km NE Norcia (PG)")}
                                   << QStringList{} << QStringList{"1: place"} << QStringList{};
    QTest::newRow("time moved") << L{a} << L{quake("1", "2.3", "Norcia (PG)", 41)} << QStringList{}
                                << QStringList{"1: time"} << QStringList{};
    // Only the latitude text differs, and that falls under the location flag.
    QTest::newRow("located again") << L{a} << L{quake("1", "2.3", "Norcia (PG)", 40, "42.70")}
                                   << QStringList{} << QStringList{"1: location"} << QStringList{};
    QTest::newRow("moved, stronger and renamed")
        << L{a} << L{quake("1", "2.4", "Preci (PG)", 41, "42.80")} << QStringList{}
        << QStringList{"1: magnitude+place+time+location"} << QStringList{};
    // A field outside magnitude, place, time and location, here the author, is reported as other.
    QTest::newRow("another author only")
        << L{a} << L{quake("1", "2.3", "Norcia (PG)", 40, "42.6775", "SURVEY-INGV-PT")}
        << QStringList{} << QStringList{"1: other"} << QStringList{};
    QTest::newRow("added, updated and removed at once")
        << L{a, b} << L{c, quake("2", "3.3", "Visso (MC)", 30)} << QStringList{"3"}
        << QStringList{"2: magnitude"} << QStringList{"1"};
    // With a repeated id only the first copy in each list is compared: 2.3 against 2.3 is no
    // change, though the second copies go from 9.9 to 5.0.
    QTest::newRow("one EventID twice: the first counts")
        << L{a, quake("1", "9.9")} << L{a, quake("1", "5.0")} << QStringList{} << QStringList{}
        << QStringList{};
    // The added and removed lists carry each id once, whatever the number of copies.
    QTest::newRow("one EventID twice, new: told once")
        << L{} << L{a, quake("1", "5.0")} << QStringList{"1"} << QStringList{} << QStringList{};
    QTest::newRow("one EventID twice, gone: told once")
        << L{a, quake("1", "5.0")} << L{} << QStringList{} << QStringList{} << QStringList{"1"};
}

void TestEventCatalog::changes()
{
    QFETCH(QList<Event>, before);
    QFETCH(QList<Event>, after);
    QFETCH(QStringList, added);
    QFETCH(QStringList, updated);
    QFETCH(QStringList, removed);

    const EventChanges changes = eventChanges(before, after);
    QCOMPARE(idsOf(changes.added), added);
    QCOMPARE(updatesOf(changes.updated), updated);
    QCOMPARE(idsOf(changes.removed), removed);
    QCOMPARE(changes.isEmpty(), added.isEmpty() && updated.isEmpty() && removed.isEmpty());

    // The catalog tells the same, and holds the events after.
    EventCatalog catalog;
    // The first refresh loads before, so the second reports exactly the difference to after. The
    // second argument is the listed events, here all of them, and the empty third one leaves the
    // text order out.
    catalog.takeRefresh(before, before, {});
    const EventChanges told = catalog.takeRefresh(after, after, {});
    QCOMPARE(idsOf(told.added), added);
    QCOMPARE(updatesOf(told.updated), updated);
    QCOMPARE(idsOf(told.removed), removed);
    // The catalog keeps the refreshed list as given, order and repeated ids included, while find
    // returns an event with the id asked for.
    QCOMPARE(catalog.events(), after);
    for (const Event &e : after)
        QCOMPARE(catalog.find(e.id)->id, e.id);
    for (const QString &id : removed)
        QCOMPARE(catalog.find(id), nullptr);
}

void TestEventCatalog::updateCarriesBothValues()
{
    const Event before = quake("1", "2.3");
    const Event after = quake("1", "2.6");
    // The braces make one-event lists. The single update keeps both whole events, so the old 2.3
    // and the new 2.6 are read back together.
    const EventChanges changes = eventChanges({before}, {after});
    QCOMPARE(changes.updated.size(), 1);
    QCOMPARE(changes.updated.first().before, before);
    QCOMPARE(changes.updated.first().after, after);
    QCOMPARE(changes.updated.first().before.magnitude, 2.3);
    QCOMPARE(changes.updated.first().after.magnitude, 2.6);
}

void TestEventCatalog::refreshTellsInOrder()
{
    EventCatalog catalog;
    // The catalog starts with events 1 and 2, both listed, in text order {1, 0}.
    catalog.takeRefresh({quake("1"), quake("2")}, {quake("1"), quake("2")}, {1, 0});

    // Each signal finds the catalog as the refresh left it.
    QStringList told;
    // Sender and receiver share one thread, so each lambda runs inside takeRefresh as its signal
    // is emitted, and its check sees the catalog at that moment.
    connect(&catalog, &EventCatalog::eventsAdded, this, [&](const QList<Event> &events) {
        told << QStringLiteral("added ") + idsOf(events).join(QLatin1Char(','));
        QVERIFY(catalog.find(QStringLiteral("3")));
    });
    connect(&catalog, &EventCatalog::eventsUpdated, this, [&](const QList<EventUpdate> &u) {
        told << QStringLiteral("updated ") + updatesOf(u).join(QLatin1Char(','));
        QCOMPARE(catalog.find(QStringLiteral("2"))->magnitudeText, QStringLiteral("3.0"));
    });
    connect(&catalog, &EventCatalog::eventsRemoved, this, [&](const QList<Event> &events) {
        told << QStringLiteral("removed ") + idsOf(events).join(QLatin1Char(','));
        QCOMPARE(catalog.find(QStringLiteral("1")), nullptr);
    });
    connect(&catalog, &EventCatalog::listingChanged, this,
            [&] { told << QStringLiteral("listing %1").arg(catalog.listed().size()); });
    connect(&catalog, &EventCatalog::refreshed, this, [&](const EventChanges &changes) {
        told << QStringLiteral("refreshed %1+%2-%3")
                    .arg(changes.added.size())
                    .arg(changes.updated.size())
                    .arg(changes.removed.size());
    });
    const QList<Event> events{quake("3"), quake("2", "3.0")};
    // This refresh adds 3, raises the magnitude of 2 to 3.0 and drops 1, and lists only 3, so
    // every change signal fires once.
    catalog.takeRefresh(events, {events.first()}, {0});
    // The order asserted is added, updated, removed, then listingChanged, with refreshed last
    // carrying one added, one updated and one removed.
    QCOMPARE(told, (QStringList{"added 3", "updated 2: magnitude", "removed 1", "listing 1",
                                "refreshed 1+1-1"}));
    QCOMPARE(idsOf(catalog.listed()), QStringList{"3"});
    QCOMPARE(catalog.textOrder(), QList<qsizetype>{0});
    QVERIFY(catalog.hasRefreshed());
}

void TestEventCatalog::quietRefreshTellsOnlyRefreshed()
{
    EventCatalog catalog;
    // hasRefreshed stays false until the first takeRefresh.
    QVERIFY(!catalog.hasRefreshed());
    catalog.takeRefresh({quake("1")}, {quake("1")}, {0});
    QSignalSpy added(&catalog, &EventCatalog::eventsAdded);
    QSignalSpy updated(&catalog, &EventCatalog::eventsUpdated);
    QSignalSpy removed(&catalog, &EventCatalog::eventsRemoved);
    QSignalSpy refreshed(&catalog, &EventCatalog::refreshed);
    // An identical refresh emits no change signal but still emits refreshed, with empty changes.
    catalog.takeRefresh({quake("1")}, {quake("1")}, {0});
    QCOMPARE(added.count() + updated.count() + removed.count(), 0);
    QCOMPARE(refreshed.count(), 1);
    // The spy's first entry is the argument list of the one emission, and its first argument holds
    // the EventChanges.
    QVERIFY(refreshed.first().first().value<EventChanges>().isEmpty());
}

void TestEventCatalog::putAndRemove()
{
    EventCatalog catalog;
    const Event older = quake("1", "2.3", "Norcia (PG)", 10);
    const Event newest = quake("2", "3.1", "Visso (MC)", 50);
    // events() holds the newest first: 2 at minute 50, then 1 at minute 10.
    catalog.takeRefresh({newest, older}, {newest, older}, {0, 1});
    QSignalSpy added(&catalog, &EventCatalog::eventsAdded);
    QSignalSpy updated(&catalog, &EventCatalog::eventsUpdated);
    QSignalSpy removed(&catalog, &EventCatalog::eventsRemoved);
    QSignalSpy listing(&catalog, &EventCatalog::listingChanged);
    QSignalSpy refreshed(&catalog, &EventCatalog::refreshed);

    // Between the two in time: it goes between them.
    const Event between = quake("3", "1.5", "Cascia (PG)", 30);
    catalog.put(between);
    // put finds the place by time, so 3 at minute 30 goes between 2 and 1, in the listing as well.
    QCOMPARE(idsOf(catalog.events()), (QStringList{"2", "3", "1"}));
    QCOMPARE(idsOf(catalog.listed()), (QStringList{"2", "3", "1"}));
    QCOMPARE(added.count(), 1);
    // takeFirst drops the emission from the spy, so its count restarts at zero for the checks that
    // follow.
    QCOMPARE(idsOf(added.takeFirst().first().value<QList<Event>>()), QStringList{"3"});
    // The text order follows: "1.5|Cascia" before "2.3|Norcia" before "3.1|Visso".
    QCOMPARE(catalog.textOrder(), (QList<qsizetype>{1, 2, 0}));

    // The same values again: nothing to tell.
    catalog.put(between);
    QCOMPARE(added.count() + updated.count(), 0);

    // A revised magnitude: an update, in place.
    const Event revised = quake("3", "1.8", "Cascia (PG)", 30);
    catalog.put(revised);
    QCOMPARE(updated.count(), 1);
    const QList<EventUpdate> told = updated.takeFirst().first().value<QList<EventUpdate>>();
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().before, between);
    QCOMPARE(told.first().after, revised);
    QCOMPARE(told.first().fields, EventFields(EventField::Magnitude));
    QCOMPARE(catalog.find("3")->magnitudeText, QStringLiteral("1.8"));
    // The revised event replaces the old copy at its listed index, 1, rather than moving.
    QCOMPARE(catalog.listed().at(1), revised);

    catalog.remove(QStringLiteral("2"));
    QCOMPARE(removed.count(), 1);
    QCOMPARE(idsOf(removed.takeFirst().first().value<QList<Event>>()), QStringList{"2"});
    QCOMPARE(idsOf(catalog.listed()), (QStringList{"3", "1"}));
    QCOMPARE(catalog.find("2"), nullptr);
    // Removing an id no longer held emits nothing.
    catalog.remove(QStringLiteral("2"));
    QCOMPARE(removed.count(), 0);

    // Events one by one are no refresh.
    QCOMPARE(listing.count(), 3);
    // listingChanged fired three times: for the added 3, its revision and the removal of 2. The
    // repeated put and the repeated removal changed nothing.
    QCOMPARE(refreshed.count(), 0);
}

// A core application without a GUI is enough for the catalog's signals.
QTEST_GUILESS_MAIN(TestEventCatalog)
#include "tst_eventcatalog.moc"
