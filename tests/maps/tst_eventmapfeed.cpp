#include "maps/eventmapfeed.h"

#include "common/clock.h"
#include "feed/eventcatalog.h"
#include "maps/eventmapdata.h"
#include "readevents.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

// The map of all events fed by a real catalog: what it shows, and as of when.
class TestEventMapFeed : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void dataAsOfTheRefresh();
    void eventsBetweenRefreshes();
    void homeAndServiceAfterAListing();
    void nothingListedNothingMade();

private:
    void setClock(const QDateTime &utc)
    {
        m_now = utc;
        Clock::setClock([this] { return m_now; });
    }

    QDateTime m_now;
    EventCatalog m_catalog;
    std::unique_ptr<EventMapFeed> m_feed;
};

namespace {

const QDateTime kRefreshed(QDate(2026, 12, 13), QTime(12, 0, 0), Qt::UTC);
const QString kService = QStringLiteral("https://webservices.ingv.it/fdsnws/event/1/");
const NamedPlace kRoma{QStringLiteral("Roma"), {41.9028, 12.4964}};

QString line(const QString &id, const QString &time, const QString &mag, const QString &place)
{
    return QStringLiteral("%1|%2|42.8|13.1|9.2|SURVEY-INGV||||ML|%3|--|%4|earthquake")
        .arg(id, time, mag, place);
}

// Norcia half an hour before the refresh, Visso five hours before.
QList<Event> twoEvents()
{
    return readEvents({line("1", "2026-12-13T11:30:00", "2.3", "Norcia (PG)"),
                       line("2", "2026-12-13T07:00:00", "3.1", "Visso (MC)")});
}

QStringList ages(const QJsonObject &data)
{
    QStringList found;
    for (const QJsonValue &event : data.value(QStringLiteral("events")).toArray())
        found << event[QStringLiteral("id")].toString() + QLatin1Char(':') +
                     event[QStringLiteral("age")].toString();
    return found;
}

} // namespace

void TestEventMapFeed::init()
{
    setClock(kRefreshed);
    m_catalog.takeRefresh({}, {}, {});
    m_feed = std::make_unique<EventMapFeed>();
}

void TestEventMapFeed::cleanup()
{
    m_feed.reset();
    Clock::setClock({});
}

void TestEventMapFeed::dataAsOfTheRefresh()
{
    // Asked for long after the refresh, the data is the refresh's: ages as they were then.
    m_feed->setCatalog(&m_catalog);
    m_feed->setHomeAndService(kRoma, kService);
    QSignalSpy changed(m_feed.get(), &EventMapFeed::changed);
    refresh(m_catalog, twoEvents());
    QCOMPARE(changed.count(), 1);
    setClock(kRefreshed.addSecs(3 * 3600));
    const QJsonObject data = m_feed->data();
    QCOMPARE(data, eventMapData(twoEvents(), kRoma, kRefreshed, kService));
    QCOMPARE(ages(data), (QStringList{"1:ora", "2:giorno"}));

    // Without a change, asked again: the same data, not made again as of now.
    setClock(kRefreshed.addSecs(30 * 3600));
    QCOMPARE(m_feed->data(), data);

    // The next refresh, even with the same events, is the new time the ages count from.
    refresh(m_catalog, twoEvents());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(ages(m_feed->data()), (QStringList{"1:settimana", "2:settimana"}));
}

void TestEventMapFeed::eventsBetweenRefreshes()
{
    // An event that comes between refreshes is on the map, and one that goes is not.
    m_feed->setCatalog(&m_catalog);
    refresh(m_catalog, twoEvents());
    QCOMPARE(m_feed->data(), eventMapData(twoEvents(), std::nullopt, kRefreshed, QString()));
    QSignalSpy changed(m_feed.get(), &EventMapFeed::changed);
    setClock(kRefreshed.addSecs(600));
    m_catalog.put(readEvent(line("3", "2026-12-13T12:05:00", "4.0", "Preci (PG)")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(ages(m_feed->data()), (QStringList{"3:ora", "1:ora", "2:giorno"}));
    m_catalog.remove(QStringLiteral("1"));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(ages(m_feed->data()), (QStringList{"3:ora", "2:giorno"}));
}

void TestEventMapFeed::homeAndServiceAfterAListing()
{
    // A new home or service, once events are listed, makes the data anew as of then.
    m_feed->setCatalog(&m_catalog);
    m_feed->setHomeAndService(std::nullopt, QString());
    refresh(m_catalog, twoEvents());
    QVERIFY(!m_feed->data().contains(QStringLiteral("home")));
    QSignalSpy changed(m_feed.get(), &EventMapFeed::changed);
    const QDateTime chosen = kRefreshed.addSecs(2 * 3600);
    setClock(chosen);
    m_feed->setHomeAndService(kRoma, kService);
    QCOMPARE(changed.count(), 1);
    setClock(chosen.addSecs(3600));
    const QJsonObject data = m_feed->data();
    QCOMPARE(data, eventMapData(twoEvents(), kRoma, chosen, kService));
    QCOMPARE(data.value(QStringLiteral("home"))[QStringLiteral("name")].toString(),
             QStringLiteral("Roma"));
    QCOMPARE(ages(data), (QStringList{"1:giorno", "2:giorno"}));
}

void TestEventMapFeed::nothingListedNothingMade()
{
    // Before its catalog lists anything the map has nothing to show, home or not; a catalog's
    // refresh before it was handed over is not the feed's.
    refresh(m_catalog, twoEvents());
    QSignalSpy changed(m_feed.get(), &EventMapFeed::changed);
    m_feed->setCatalog(&m_catalog);
    m_feed->setHomeAndService(kRoma, kService);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_feed->data(), QJsonObject());
    refresh(m_catalog, twoEvents());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_feed->data(), eventMapData(twoEvents(), kRoma, kRefreshed, kService));
}

QTEST_GUILESS_MAIN(TestEventMapFeed)
#include "tst_eventmapfeed.moc"
