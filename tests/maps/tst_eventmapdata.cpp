#include "maps/eventmapdata.h"

#include "feed/localtime.h"
#include "readevents.h"

#include <QJsonArray>
#include <QTest>

class TestEventMapData : public QObject
{
    Q_OBJECT
private slots:
    void ageClassOfEvent_data();
    void ageClassOfEvent();
    void mapDataOfReply();
    void scriptArguments();
};

namespace {

const QDateTime kNow(QDate(2026, 12, 13), QTime(12, 0, 0), Qt::UTC);

QString line(const QString &id, const QString &time, const QString &lat, const QString &lon,
             const QString &mag, const QString &place)
{
    return QStringLiteral("%1|%2|%3|%4|9.2|SURVEY-INGV||||ML|%5|--|%6|earthquake")
        .arg(id, time, lat, lon, mag, place);
}

} // namespace

void TestEventMapData::ageClassOfEvent_data()
{
    QTest::addColumn<int>("secondsAgo");
    QTest::addColumn<QString>("age");
    QTest::newRow("just now") << 0 << "ora";
    QTest::newRow("59 min") << 3599 << "ora";
    QTest::newRow("one hour") << 3600 << "giorno";
    QTest::newRow("23 h 59") << 86399 << "giorno";
    QTest::newRow("one day") << 86400 << "settimana";
    QTest::newRow("one week") << 7 * 86400 << "vecchio";
    QTest::newRow("ahead of the clock") << -120 << "ora";
}

void TestEventMapData::ageClassOfEvent()
{
    QFETCH(int, secondsAgo);
    QFETCH(QString, age);
    QCOMPARE(ageClass(kNow.addSecs(-secondsAgo), kNow), age);
}

void TestEventMapData::mapDataOfReply()
{
    const QString hostile = QStringLiteral("<img src=x onerror=\"alert(1)\"> Roma");
    const QList<Event> listed = readEvents({
        line("1", "2026-12-13T11:30:00.0", "41.9028", "12.4964", "3.1", hostile),
        QStringLiteral("2|not a time|x"),
        line("3", "2026-12-01T08:00:00", "45.4642", "9.1900", "--", QStringLiteral("Milano (MI)")),
    });
    const NamedPlace home{QStringLiteral("Roma"), {41.9028, 12.4964}};

    const QJsonObject data =
        eventMapData(listed, home, kNow, QStringLiteral("http://webservices.ingv.it"));
    const QJsonArray events = data.value("events").toArray();
    QCOMPARE(events.size(), 2); // the unreadable line is left out by the reader

    const QJsonObject near = events.at(0).toObject();
    QCOMPARE(near.value("id").toString(), QStringLiteral("1"));
    QCOMPARE(near.value("place").toString(), hostile); // data, shown as text by the page
    QCOMPARE(near.value("age").toString(), QStringLiteral("ora"));
    QCOMPARE(near.value("distanceKm").toInt(), 0);
    QCOMPARE(near.value("magnitude").toDouble(), 3.1);
    QCOMPARE(near.value("utcTime").toString(), QStringLiteral("13/12/2026 11.30.00"));
    QCOMPARE(near.value("localTime").toString(),
             eventTimeText(UtcToLocal(QDate(2026, 12, 13), QTime(11, 30, 0))));
    QCOMPARE(near.value("page").toString(), QStringLiteral("https://terremoti.ingv.it/event/1"));
    QCOMPARE(
        near.value("felt").toString(),
        QStringLiteral("https://www.hsit.it/xml-server.php?item=quest&action=compile&event_id=1"
                       "&output=int"));

    const QJsonObject far = events.at(1).toObject();
    QCOMPARE(far.value("age").toString(), QStringLiteral("vecchio"));
    QVERIFY(qAbs(far.value("distanceKm").toInt() - 477) <= 1);
    QVERIFY(far.value("magnitude").isNull()); // "--" is no number: the page draws it small
    QCOMPARE(far.value("magnitudeText").toString(), QStringLiteral("ML --"));
    QCOMPARE(far.value("place").toString(), QStringLiteral("Milano (MI)"));

    QCOMPARE(data.value("home").toObject().value("name").toString(), QStringLiteral("Roma"));
    QCOMPARE(data.value("credit").toString(), QStringLiteral("Eventi: INGV, CC BY 4.0"));

    // Without a home place there is no distance, and another provider's events have no page.
    const QJsonObject plain =
        eventMapData(listed, std::nullopt, kNow, QStringLiteral("http://127.0.0.1:9"));
    QVERIFY(!plain.contains("home"));
    QVERIFY(!plain.value("events").toArray().at(0).toObject().contains("distanceKm"));
    QVERIFY(!plain.value("events").toArray().at(0).toObject().contains("page"));
    QVERIFY(!plain.value("events").toArray().at(0).toObject().contains("felt"));
}

void TestEventMapData::scriptArguments()
{
    // Quotes, backslashes, the end of a script element and the two line separators that end a
    // line in older script engines all stay inside the string.
    const QString text = QStringLiteral("a\"b\\c</script>\nd") + QChar(0x2028) + QChar(0x2029);
    QCOMPARE(scriptArgument(text), QStringLiteral("\"a\\\"b\\\\c</script>\\nd\\u2028\\u2029\""));
    QCOMPARE(scriptArgument(QJsonObject{{"place", text}}),
             QStringLiteral("{\"place\":\"a\\\"b\\\\c</script>\\nd\\u2028\\u2029\"}"));
}

QTEST_APPLESS_MAIN(TestEventMapData)
#include "tst_eventmapdata.moc"
