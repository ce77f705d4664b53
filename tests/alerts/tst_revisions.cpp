#include "alerts/revisions.h"
#include "readevents.h"

#include <QTest>

Q_DECLARE_METATYPE(NewEventSwitches)

namespace {

// Rome, and Norcia 106 km from it, where the events below lie unless moved.
const NamedPlace kRome{QStringLiteral("Roma"), {41.9028, 12.4964}};

// The event 42 as the provider gives it at a refresh: its magnitude and where it lies.
Event reading(const char *magnitude, const char *latitude = "42.6775",
              const char *longitude = "13.2575", const char *type = "ML")
{
    return readEvent(QStringLiteral("42|2016-05-24T08:40:17|%1|%2|9.2|AUTH||||%3|%4|AUTH|3 km NE "
                                    "Norcia (PG)")
                         .arg(QLatin1String(latitude), QLatin1String(longitude),
                              QLatin1String(type), QLatin1String(magnitude)));
}

EventUpdate revised(const Event &before, const Event &after)
{
    return {before, after, changedFields(before, after)};
}

NewEventSwitches switchesWith(std::optional<double> alertFrom, std::optional<double> radiusKm)
{
    NewEventSwitches switches;
    switches.listThreshold = 2.0;
    switches.rules.minMagnitude = alertFrom;
    switches.rules.radiusKm = radiusKm;
    if (radiusKm)
        switches.rules.home = kRome;
    switches.voice.onlinePage = true;
    return switches;
}

} // namespace

class TestRevisions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("TZ", "Europe/Rome"); }
    void whatIsTold_data();
    void whatIsTold();
    void texts();
    void quietHoursAndSwitches();
};

void TestRevisions::whatIsTold_data()
{
    QTest::addColumn<Event>("before");
    QTest::addColumn<Event>("after");
    QTest::addColumn<NewEventSwitches>("switches");
    QTest::addColumn<bool>("told");
    QTest::addColumn<bool>("silentUpdate");

    const NewEventSwitches plain = switchesWith(std::nullopt, std::nullopt);
    QTest::newRow("up by 0.3, 3.8 to 4.1")
        << reading("3.8") << reading("4.1") << plain << true << false;
    QTest::newRow("up by 0.2") << reading("3.8") << reading("4.0") << plain << false << true;
    QTest::newRow("down by 0.5") << reading("4.1") << reading("3.6") << plain << false << true;
    QTest::newRow("another type, same value")
        << reading("3.8") << reading("3.8", "42.6775", "13.2575", "Mw") << plain << false << true;
    QTest::newRow("up by 0.3 below the rules' magnitude")
        << reading("2.5") << reading("2.8") << switchesWith(3.0, std::nullopt) << false << true;
    QTest::newRow("across the rules' magnitude by 0.1")
        << reading("2.9") << reading("3.0") << switchesWith(3.0, std::nullopt) << true << false;
    QTest::newRow("moved inside the home radius")
        << reading("2.5") << reading("2.5", "41.95", "12.68") << switchesWith(3.0, 20.0) << true
        << false;
    QTest::newRow("moved, still outside") << reading("2.5") << reading("2.5", "42.70", "13.20")
                                          << switchesWith(3.0, 20.0) << false << true;
    QTest::newRow("moved out of the radius") << reading("2.5", "41.95", "12.68") << reading("2.5")
                                             << switchesWith(3.0, 20.0) << false << true;
    QTest::newRow("a magnitude that no longer reads")
        << reading("3.8") << reading("n.d.") << plain << false << true;
}

void TestRevisions::whatIsTold()
{
    QFETCH(Event, before);
    QFETCH(Event, after);
    QFETCH(NewEventSwitches, switches);
    QFETCH(bool, told);
    QFETCH(bool, silentUpdate);

    const NewEventPlan plan = planRevisions({revised(before, after)}, switches);
    QCOMPARE(plan.isNew(), told);
    QCOMPARE(plan.sentences.size(), told ? 1 : 0);
    QCOMPARE(plan.statusLines.size(), told ? 1 : 0);
    QCOMPARE(plan.notifications.size(), 1);
    const Notification &notification = plan.notifications.first();
    QCOMPARE(notification.update, silentUpdate);
    QCOMPARE(notification.eventId, QStringLiteral("42"));
    QCOMPARE(notification.tag, QStringLiteral("event:42"));

    // Other changes (the place's name, the author) set off nothing.
    Event renamed = before;
    renamed.place = QStringLiteral("Norcia");
    QVERIFY(planRevisions({revised(before, renamed)}, switches).notifications.isEmpty());
}

void TestRevisions::texts()
{
    const NewEventPlan plan =
        planRevisions({revised(reading("3.8"), reading("4.1", "42.6775", "13.2575", "Mw"))},
                      switchesWith(std::nullopt, std::nullopt));
    QCOMPARE(plan.statusLines.first(),
             QStringLiteral("Magnitudo rivista: M 4.1 (era 3.8) \u00b7 3 km NE Norcia (PG)"));
    QCOMPARE(plan.notifications.first().summary, plan.statusLines.first());
    QCOMPARE(plan.notifications.first().body,
             QStringLiteral("24/05/2016 10.40.17 (ora locale), profondit\u00e0 9.2 km"));
    QCOMPARE(plan.notifications.first().critical, true);
    QCOMPARE(plan.sentences.first(), QStringLiteral("Magnitudo rivista a 4.1 per l'evento delle "
                                                    "10 e 40 nella zona di 3 km NE Norcia (PG)"));
    QCOMPARE(plan.voice, Voice::Page);
}

void TestRevisions::quietHoursAndSwitches()
{
    NewEventSwitches switches = switchesWith(std::nullopt, std::nullopt);
    switches.rules.quietFrom = QTime(22, 0);
    switches.rules.quietTo = QTime(7, 0);
    switches.now = QTime(23, 30);
    // In the quiet hours a revision is notified, not heard, unless it is strong.
    NewEventPlan plan = planRevisions({revised(reading("2.5"), reading("2.8"))}, switches);
    QVERIFY(plan.isNew());
    QVERIFY(plan.sentences.isEmpty());
    QCOMPARE(plan.notifications.size(), 1);
    plan = planRevisions({revised(reading("3.8"), reading("4.2"))}, switches);
    QCOMPARE(plan.sentences.size(), 1);

    // Without notifications only the voice and the history; with messages, a message.
    switches.notifications = false;
    switches.messages = true;
    switches.textelPresent = true;
    switches.now = QTime(12, 0);
    plan = planRevisions(
        {revised(reading("2.5"), reading("2.8")), revised(reading("3.0"), reading("3.1"))},
        switches);
    QVERIFY(plan.notifications.isEmpty());
    QCOMPARE(plan.sentences.size(), 1);
    QCOMPARE(plan.messages.size(), 1);
    QVERIFY(plan.messages.first().startsWith(QStringLiteral("Magnitudo rivista: M 2.8 (era 2.5)")));
}

QTEST_GUILESS_MAIN(TestRevisions)
#include "tst_revisions.moc"
