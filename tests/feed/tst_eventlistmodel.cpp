/*
 * Checks the list model over an event catalog: each test reads three reply lines with readEvents,
 * loads them into an EventCatalog with refresh, and wraps the catalog in an EventListModel. Rows
 * are checked by id in both list orders, by display text against listRows, and by the tooltip,
 * event page and new-event roles, along with lookup by id and how the model follows later catalog
 * changes.
 */
#include "feed/eventcatalog.h"
#include "feed/eventlistmodel.h"
#include "feed/eventtooltip.h"
#include "readevents.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <ctime>

namespace {

// Builds one event line of thirteen pipe-separated fields with fixed coordinates, depth, author
// and magnitude type, so only the id, time, magnitude and place differ between rows.
QString replyLine(const QString &id, const QString &time, const QString &magnitude,
                  const QString &place)
{
    return QStringLiteral("%1|%2|42.6775|13.2575|9.2|SURVEY-INGV||||ML|%3|--|%4")
        .arg(id, time, magnitude, place);
}

// Newest first; by text: 1.9 Cascia, 2.3 Norcia, 3.1 Visso.
QStringList replyLines()
{
    // Ids run 30, 10, 20 so that reply order, id order and text order all differ and each list
    // order gives a distinct sequence.
    return {replyLine("30", "2016-05-24T09:00:00", "2.3", "Norcia (PG)"),
            replyLine("10", "2016-05-24T08:00:00", "3.1", "Visso (MC)"),
            replyLine("20", "2016-05-24T07:00:00", "1.9", "Cascia (PG)")};
}

// Reads the given role from column 0 of every row as a string, so booleans come out as "true" or
// "false" and the rows compare as one list.
QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.index(row, 0).data(role).toString();
    return values;
}

} // namespace

Q_DECLARE_METATYPE(ListOrder)

class TestEventListModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rows_data();
    void rows();
    void roles();
    void idToIndex_data();
    void idToIndex();
    void followsTheCatalog();
};

void TestEventListModel::initTestCase()
{
    // Sets the process time zone and makes the C library re-read it, so any conversion to local
    // time gives the same text on every machine.
    qputenv("TZ", "Europe/Rome");
    tzset();
}

void TestEventListModel::rows_data()
{
    QTest::addColumn<ListOrder>("order");
    QTest::addColumn<QStringList>("ids");

    QTest::newRow("Normale: reply order") << ListOrder::Normal << QStringList{"30", "10", "20"};
    // Text order is 20, 30, 10 (Cascia, Norcia, Visso); reversed, it gives 10, 30, 20.
    QTest::newRow("Decrescente: text order backwards")
        << ListOrder::Descending << QStringList{"10", "30", "20"};
}

void TestEventListModel::rows()
{
    QFETCH(ListOrder, order);
    QFETCH(QStringList, ids);

    EventCatalog catalog;
    const QList<Event> events = readEvents(replyLines());
    refresh(catalog, events);
    EventListModel model(&catalog);
    model.setOrder(order);
    QCOMPARE(column(model, EventListModel::EventIdRole), ids);
    // Each row shows its event's list row, byte for byte, as listRows() lays the hidden lists.
    QStringList lines;
    for (const Event &event : events)
        lines << event.line;
    QStringList byText;
    // textOrder holds positions into the events as read, so byText lists the raw lines in text
    // order for listRows to lay out.
    for (const qsizetype at : catalog.textOrder())
        byText << lines.at(at);
    QCOMPARE(column(model, Qt::DisplayRole), listRows(byText, lines, order));
    QCOMPARE(model.eventAt(0)->id, ids.first());
    // Row 3 is one past the last of three rows; both it and -1 must yield a null pointer rather
    // than an event.
    QCOMPARE(model.eventAt(3), nullptr);
    QCOMPARE(model.eventAt(-1), nullptr);
}

void TestEventListModel::roles()
{
    EventCatalog catalog;
    const QList<Event> events = readEvents(replyLines());
    refresh(catalog, events);
    EventListModel model(&catalog);
    const NamedPlace home{QStringLiteral("Roma"), {41.9028, 12.4964}};
    model.setHome(home);
    model.setService(QStringLiteral("http://webservices.ingv.it"));

    const QModelIndex first = model.index(0);
    // The tooltip must equal eventToolTip for the same event and home; the next check pins that
    // text, 106 km from the given home.
    QCOMPARE(first.data(Qt::ToolTipRole).toString(), eventToolTip(events.first(), home));
    QCOMPARE(first.data(Qt::ToolTipRole).toString(),
             QStringLiteral("Ora UTC: 24/05/2016 09.00.00\nDistanza da Roma: 106 km"));
    QCOMPARE(first.data(EventListModel::EventPageRole).toUrl(),
             QUrl(QStringLiteral("https://terremoti.ingv.it/event/30")));
    model.setService(QStringLiteral("http://127.0.0.1:9"));
    QVERIFY(first.data(EventListModel::EventPageRole).toUrl().isEmpty());

    QCOMPARE(column(model, EventListModel::IsNewRole), (QStringList{"false", "false", "false"}));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Id 99 is not in the catalog; setting both ids must emit dataChanged exactly once, and only
    // the row of id 20 turns new.
    model.setNewIds({QStringLiteral("20"), QStringLiteral("99")});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(column(model, EventListModel::IsNewRole), (QStringList{"false", "false", "true"}));
    model.setOrder(ListOrder::Descending);
    // In descending order id 20 is still the third row (10, 30, 20), so the flag follows the id.
    QCOMPARE(column(model, EventListModel::IsNewRole), (QStringList{"false", "false", "true"}));
    QVERIFY(!model.index(3).data().isValid());
}

void TestEventListModel::idToIndex_data()
{
    QTest::addColumn<ListOrder>("order");
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("row");

    QTest::newRow("Normale, newest") << ListOrder::Normal << "30" << 0;
    QTest::newRow("Normale, oldest") << ListOrder::Normal << "20" << 2;
    QTest::newRow("Decrescente, strongest") << ListOrder::Descending << "10" << 0;
    QTest::newRow("Decrescente, weakest") << ListOrder::Descending << "20" << 2;
    QTest::newRow("unknown") << ListOrder::Normal << "99" << -1;
    QTest::newRow("empty") << ListOrder::Descending << "" << -1;
}

void TestEventListModel::idToIndex()
{
    QFETCH(ListOrder, order);
    QFETCH(QString, id);
    QFETCH(int, row);

    EventCatalog catalog;
    refresh(catalog, readEvents(replyLines()));
    EventListModel model(&catalog);
    model.setOrder(order);
    const QModelIndex index = model.indexOfId(id);
    QCOMPARE(index.isValid() ? index.row() : -1, row);
    if (index.isValid())
        QCOMPARE(index.data(EventListModel::EventIdRole).toString(), id);
}

void TestEventListModel::followsTheCatalog()
{
    EventCatalog catalog;
    EventListModel model(&catalog);
    QCOMPARE(model.rowCount(), 0);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    const QList<Event> events = readEvents(replyLines());
    refresh(catalog, events);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 3);

    // One EventID twice: the first row shows it.
    refresh(catalog, {events.at(0), events.at(1), events.at(0)});
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.indexOfId(QStringLiteral("30")).row(), 0);
    // Id 20 was left out of this refresh, so no row carries it any more.
    QVERIFY(!model.indexOfId(QStringLiteral("20")).isValid());

    // Removing id 30 drops both of its rows, leaving 3 − 2 = 1 row, id 10, now first.
    catalog.remove(QStringLiteral("30"));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.indexOfId(QStringLiteral("10")).row(), 0);
}

QTEST_MAIN(TestEventListModel)
#include "tst_eventlistmodel.moc"
