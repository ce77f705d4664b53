#include "feed/event.h"
#include "feed/pushmessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// A create frame as the push service sends one, for a quake in central Italy.
QJsonObject properties()
{
    return QJsonObject{
        {"source_id", "1583201"},
        {"source_catalog", "EMSC-RTS"},
        {"lastupdate", "2026-12-14T01:59:10.123Z"},
        {"time", "2026-12-14T01:58:12.3Z"},
        {"flynn_region", "CENTRAL ITALY"},
        {"lat", 42.84},
        {"lon", 13.05},
        {"depth", 9.0},
        {"evtype", "ke"},
        {"auth", "INGV"},
        {"mag", 3.4},
        {"magtype", "ml"},
        {"unid", "20261214_0000021"},
    };
}

QByteArray frame(const QJsonObject &props, const QString &action = QStringLiteral("create"))
{
    const QJsonObject geometry{{"type", "Point"},
                               {"coordinates", QJsonArray{props.value("lon"), props.value("lat"),
                                                          -props.value("depth").toDouble()}}};
    const QJsonObject feature{{"type", "Feature"},
                              {"id", props.value("unid")},
                              {"geometry", geometry},
                              {"properties", props}};
    return QJsonDocument(QJsonObject{{"action", action}, {"data", feature}})
        .toJson(QJsonDocument::Compact);
}

QByteArray frameWith(const char *key, const QJsonValue &value)
{
    QJsonObject props = properties();
    if (value.isUndefined())
        props.remove(QLatin1String(key));
    else
        props.insert(QLatin1String(key), value);
    return frame(props);
}

// A whole frame of exactly `bytes` bytes, padded in a property nobody reads.
QByteArray frameOfSize(qsizetype bytes)
{
    QJsonObject props = properties();
    props.insert("padding", QString());
    const qsizetype bare = frame(props).size();
    props.insert("padding", QString(bytes - bare, QLatin1Char('x')));
    return frame(props);
}

const QDateTime kNow(QDate(2026, 12, 14), QTime(2, 0), Qt::UTC);
const QString kIngv = QStringLiteral("https://webservices.ingv.it");

PushedEvent pushedAt(double latitude, double longitude, double magnitude, qint64 ageMs)
{
    PushedEvent event;
    event.unid = QStringLiteral("20261214_0000021");
    event.point = {latitude, longitude};
    event.magnitude = magnitude;
    event.utcTime = kNow.addMSecs(-ageMs);
    return event;
}

} // namespace

// A frame of the push service read into an event, or skipped with its reason, never thrown;
// which pushed events matter to the list; which two reports are of one quake.
class TestPushMessage : public QObject
{
    Q_OBJECT

private slots:
    void readsEvents_data();
    void readsEvents();
    void skipsFrames_data();
    void skipsFrames();
    void relevance_data();
    void relevance();
    void sameQuake_data();
    void sameQuake();
    void sameQuakeAsListed();
};

void TestPushMessage::readsEvents_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("action");
    QTest::addColumn<QDateTime>("utcTime");

    const QDateTime origin(QDate(2026, 12, 14), QTime(1, 58, 12, 300), Qt::UTC);
    QTest::newRow("create") << frame(properties()) << int(PushAction::Create) << origin;
    QTest::newRow("update") << frame(properties(), "update") << int(PushAction::Update) << origin;
    QTest::newRow("time with an offset")
        << frameWith("time", "2026-12-14T02:58:12.3+01:00") << int(PushAction::Create) << origin;
    QTest::newRow("time without an offset is UTC")
        << frameWith("time", "2026-12-14T01:58:12.3") << int(PushAction::Create) << origin;
    QTest::newRow("time to the microsecond")
        << frameWith("time", "2026-12-14T01:58:12.300421Z") << int(PushAction::Create) << origin;
    QTest::newRow("no lastupdate or evtype") << [] {
        QJsonObject props = properties();
        props.remove("lastupdate");
        props.remove("evtype");
        return frame(props);
    }() << int(PushAction::Create) << origin;
    QTest::newRow("exactly 64 KiB")
        << frameOfSize(kMaxPushFrameBytes) << int(PushAction::Create) << origin;
}

void TestPushMessage::readsEvents()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, action);
    QFETCH(QDateTime, utcTime);

    const PushReading reading = readPushFrame(frame);
    QVERIFY2(reading.event, qPrintable(reading.why));
    QCOMPARE(reading.skip, PushSkip::None);
    const PushedEvent &event = *reading.event;
    QCOMPARE(int(event.action), action);
    QCOMPARE(event.unid, "20261214_0000021");
    QCOMPARE(event.utcTime, utcTime);
    QCOMPARE(event.utcTime.timeSpec(), Qt::UTC);
    QCOMPARE(event.point.latitude, 42.84);
    QCOMPARE(event.point.longitude, 13.05);
    QCOMPARE(event.depth, 9.0);
    QCOMPARE(event.magnitude, 3.4);
    QCOMPARE(event.magnitudeType, "ml");
    QCOMPARE(event.region, "CENTRAL ITALY");
    QCOMPARE(event.author, "INGV");
}

void TestPushMessage::skipsFrames_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("skip");

    QTest::newRow("empty") << QByteArray() << int(PushSkip::NotJson);
    QTest::newRow("cut short") << frame(properties()).chopped(10) << int(PushSkip::NotJson);
    QTest::newRow("not JSON") << QByteArray("hello") << int(PushSkip::NotJson);
    QTest::newRow("an array") << QByteArray("[1,2,3]") << int(PushSkip::NotJson);
    QTest::newRow("other action") << frame(properties(), "delete") << int(PushSkip::OtherAction);
    QTest::newRow("action in capitals")
        << frame(properties(), "CREATE") << int(PushSkip::OtherAction);
    QTest::newRow("no action") << QByteArray(R"({"data": {"properties": {}}})")
                               << int(PushSkip::OtherAction);
    QTest::newRow("action a number")
        << QByteArray(R"({"action": 1, "data": {}})") << int(PushSkip::OtherAction);
    QTest::newRow("no data") << QByteArray(R"({"action": "create"})") << int(PushSkip::NoFeature);
    QTest::newRow("data a text") << QByteArray(R"({"action": "create", "data": "x"})")
                                 << int(PushSkip::NoFeature);
    QTest::newRow("no properties")
        << QByteArray(R"({"action": "create", "data": {"type": "Feature"}})")
        << int(PushSkip::NoFeature);
    QTest::newRow("properties a list")
        << QByteArray(R"({"action": "update", "data": {"properties": [1]}})")
        << int(PushSkip::NoFeature);

    for (const char *key :
         {"unid", "time", "lat", "lon", "depth", "mag", "magtype", "flynn_region", "auth"}) {
        QTest::addRow("no %s", key)
            << frameWith(key, QJsonValue::Undefined) << int(PushSkip::MissingField);
        QTest::addRow("%s null", key)
            << frameWith(key, QJsonValue::Null) << int(PushSkip::MissingField);
    }
    QTest::newRow("mag as text") << frameWith("mag", "3.4") << int(PushSkip::MissingField);
    QTest::newRow("lat as text") << frameWith("lat", "42.84") << int(PushSkip::MissingField);
    QTest::newRow("depth a list") << frameWith("depth", QJsonArray{9})
                                  << int(PushSkip::MissingField);
    QTest::newRow("unid a number") << frameWith("unid", 21) << int(PushSkip::MissingField);
    QTest::newRow("time a number") << frameWith("time", 1781402292) << int(PushSkip::MissingField);

    QTest::newRow("empty unid") << frameWith("unid", "  ") << int(PushSkip::BadValue);
    QTest::newRow("time not a time") << frameWith("time", "yesterday") << int(PushSkip::BadValue);
    QTest::newRow("time out of range")
        << frameWith("time", "2026-13-40T25:00:00Z") << int(PushSkip::BadValue);
    QTest::newRow("lat over 90") << frameWith("lat", 90.5) << int(PushSkip::BadValue);
    QTest::newRow("lon under -180") << frameWith("lon", -180.5) << int(PushSkip::BadValue);
    // Qt's reader refuses a number beyond a double as no JSON.
    QTest::newRow("mag beyond a double")
        << QByteArray(frame(properties()).replace("\"mag\":3.4", "\"mag\":1e400"))
        << int(PushSkip::NotJson);

    QTest::newRow("one byte over 64 KiB")
        << frameOfSize(kMaxPushFrameBytes + 1) << int(PushSkip::TooLarge);
    QTest::newRow("a megabyte of nothing") << QByteArray(1 << 20, '\0') << int(PushSkip::TooLarge);
}

void TestPushMessage::skipsFrames()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, skip);

    const PushReading reading = readPushFrame(frame);
    QVERIFY(!reading.event);
    QCOMPARE(int(reading.skip), skip);
    QVERIFY(!reading.why.isEmpty());
}

void TestPushMessage::relevance_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("magnitude");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<int>("relevance");

    const int relevant = int(PushRelevance::Relevant);
    const int outside = int(PushRelevance::OutsideArea);
    QTest::newRow("central Italy") << kIngv << 42.84 << 13.05 << 3.4 << 2.0 << 14000LL << relevant;
    QTest::newRow("south edge") << kIngv << 35.0 << 13.0 << 3.4 << 2.0 << 0LL << relevant;
    QTest::newRow("south of it") << kIngv << 34.99 << 13.0 << 3.4 << 2.0 << 0LL << outside;
    QTest::newRow("north edge") << kIngv << 48.0 << 13.0 << 3.4 << 2.0 << 0LL << relevant;
    QTest::newRow("north of it") << kIngv << 48.01 << 13.0 << 3.4 << 2.0 << 0LL << outside;
    QTest::newRow("west edge") << kIngv << 42.0 << 6.0 << 3.4 << 2.0 << 0LL << relevant;
    QTest::newRow("west of it") << kIngv << 42.0 << 5.99 << 3.4 << 2.0 << 0LL << outside;
    QTest::newRow("east edge") << kIngv << 42.0 << 19.0 << 3.4 << 2.0 << 0LL << relevant;
    QTest::newRow("east of it") << kIngv << 42.0 << 19.01 << 3.4 << 2.0 << 0LL << outside;
    QTest::newRow("Japan for INGV") << kIngv << 35.7 << 139.7 << 6.0 << 2.0 << 0LL << outside;
    QTest::newRow("INGV on another host")
        << "http://terremoti.INGV.it/fdsnws" << 35.7 << 139.7 << 6.0 << 2.0 << 0LL << outside;
    QTest::newRow("Japan for EMSC")
        << "https://www.seismicportal.eu" << 35.7 << 139.7 << 6.0 << 2.0 << 0LL << relevant;
    QTest::newRow("Chile for USGS")
        << "https://earthquake.usgs.gov" << -33.4 << -70.6 << 6.0 << 2.0 << 0LL << relevant;
    QTest::newRow("any point for an unknown service")
        << "http://127.0.0.1:8080" << -89.0 << 179.0 << 6.0 << 2.0 << 0LL << relevant;

    QTest::newRow("at the threshold") << kIngv << 42.0 << 13.0 << 2.5 << 2.5 << 0LL << relevant;
    QTest::newRow("under the threshold")
        << kIngv << 42.0 << 13.0 << 2.4 << 2.5 << 0LL << int(PushRelevance::BelowThreshold);
    QTest::newRow("negative magnitude, threshold 0")
        << kIngv << 42.0 << 13.0 << -0.3 << 0.0 << 0LL << int(PushRelevance::BelowThreshold);

    QTest::newRow("just under an hour old")
        << kIngv << 42.0 << 13.0 << 3.4 << 2.0 << 3599999LL << relevant;
    QTest::newRow("an hour old") << kIngv << 42.0 << 13.0 << 3.4 << 2.0 << 3600000LL
                                 << int(PushRelevance::TooOld);
    QTest::newRow("a day old") << kIngv << 42.0 << 13.0 << 3.4 << 2.0 << 86400000LL
                               << int(PushRelevance::TooOld);
    QTest::newRow("ten minutes ahead of the clock")
        << kIngv << 42.0 << 13.0 << 3.4 << 2.0 << -600000LL << relevant;
    QTest::newRow("further ahead")
        << kIngv << 42.0 << 13.0 << 3.4 << 2.0 << -600001LL << int(PushRelevance::InFuture);
}

void TestPushMessage::relevance()
{
    QFETCH(QString, service);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(double, magnitude);
    QFETCH(double, threshold);
    QFETCH(qint64, ageMs);
    QFETCH(int, relevance);

    const PushedEvent event = pushedAt(latitude, longitude, magnitude, ageMs);
    QCOMPARE(int(pushRelevance(event, service, threshold, kNow)), relevance);
}

void TestPushMessage::sameQuake_data()
{
    QTest::addColumn<qint64>("apartMs");
    QTest::addColumn<double>("northKm");
    QTest::addColumn<bool>("same");

    QTest::newRow("same time and place") << 0LL << 0.0 << true;
    QTest::newRow("30 s later") << 30000LL << 0.0 << true;
    QTest::newRow("30 s earlier") << -30000LL << 0.0 << true;
    QTest::newRow("30.001 s later") << 30001LL << 0.0 << false;
    QTest::newRow("30.001 s earlier") << -30001LL << 0.0 << false;
    QTest::newRow("99.9 km north") << 0LL << 99.9 << true;
    QTest::newRow("100.1 km north") << 0LL << 100.1 << false;
    QTest::newRow("99.9 km south, 29 s earlier") << -29000LL << -99.9 << true;
    QTest::newRow("near in place, far in time") << 3600000LL << 1.0 << false;
}

void TestPushMessage::sameQuake()
{
    QFETCH(qint64, apartMs);
    QFETCH(double, northKm);
    QFETCH(bool, same);

    const GeoPoint here{42.84, 13.05};
    // A degree of latitude is the same length everywhere on a sphere.
    const GeoPoint there{here.latitude + northKm / distanceKm({0, 0}, {1, 0}), here.longitude};
    QCOMPARE(::sameQuake(kNow, here, kNow.addMSecs(apartMs), there), same);
    QCOMPARE(::sameQuake(kNow.addMSecs(apartMs), there, kNow, here), same);
}

// The list's times are whole seconds, the push's carry milliseconds; a listed event whose point
// does not read matches nothing.
void TestPushMessage::sameQuakeAsListed()
{
    PushedEvent pushed = pushedAt(42.84, 13.05, 3.4, 0);
    pushed.utcTime = QDateTime(QDate(2026, 12, 14), QTime(1, 58, 42, 900), Qt::UTC);
    Event listed;
    listed.utcTime = QDateTime(QDate(2026, 12, 14), QTime(1, 58, 12), Qt::UTC);
    listed.point = {42.8, 13.1};
    listed.pointRead = true;
    QVERIFY(!::sameQuake(pushed, listed));
    pushed.utcTime = pushed.utcTime.addMSecs(-900);
    QVERIFY(::sameQuake(pushed, listed));
    listed.pointRead = false;
    QVERIFY(!::sameQuake(pushed, listed));
}

QTEST_GUILESS_MAIN(TestPushMessage)
#include "tst_pushmessage.moc"
