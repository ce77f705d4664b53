#include "maps/maptarget.h"

#include <QTest>

Q_DECLARE_METATYPE(ListOrder)
Q_DECLARE_METATYPE(MapRequest)

// Which event a map display shows, from its request, the listed events, the order of the
// visible list and the focused row.
class TestMapTarget : public QObject
{
    Q_OBJECT
private slots:
    void target_data();
    void target();
};

void TestMapTarget::target_data()
{
    QTest::addColumn<MapRequest>("request");
    QTest::addColumn<QStringList>("byReply"); // the event lines, newest first
    QTest::addColumn<ListOrder>("order");
    QTest::addColumn<int>("focusedRow");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("failure");

    // In reply order, newest first; in text order: 1.5 Cascia, 2.3 Norcia, 3.1 Visso.
    const QStringList lines{"2.3|Norcia", "3.1|Visso", "1.5|Cascia"};
    QTest::newRow("newest") << MapRequest::newest() << lines << ListOrder::Normal << -1
                            << "2.3|Norcia"
                            << "";
    QTest::newRow("newest, other order")
        << MapRequest::newest() << lines << ListOrder::Descending << 2 << "2.3|Norcia"
        << "";
    QTest::newRow("newest of nothing")
        << MapRequest::newest() << QStringList() << ListOrder::Normal << 0 << ""
        << "Nessun evento da mostrare sulla mappa";
    QTest::newRow("focused row, Normale")
        << MapRequest::focused() << lines << ListOrder::Normal << 1 << "3.1|Visso"
        << "";
    QTest::newRow("focused row, Decrescente")
        << MapRequest::focused() << lines << ListOrder::Descending << 0 << "3.1|Visso"
        << "";
    QTest::newRow("last row, Decrescente")
        << MapRequest::focused() << lines << ListOrder::Descending << 2 << "1.5|Cascia"
        << "";
    QTest::newRow("no focused row")
        << MapRequest::focused() << lines << ListOrder::Normal << -1 << ""
        << "Nessuna riga scelta nell'elenco degli eventi";
    QTest::newRow("group end takes the focused row")
        << MapRequest::groupEnd() << lines << ListOrder::Normal << 2 << "1.5|Cascia"
        << "";
    QTest::newRow("group row") << MapRequest::groupRow(1) << lines << ListOrder::Normal << -1
                               << "3.1|Visso"
                               << "";
    QTest::newRow("group row, Decrescente")
        << MapRequest::groupRow(0) << lines << ListOrder::Descending << 2 << "3.1|Visso"
        << "";
    QTest::newRow("group row before the list, focus or not")
        << MapRequest::groupRow(-1) << lines << ListOrder::Normal << 0 << ""
        << "Nessuna riga scelta nell'elenco degli eventi";
    QTest::newRow("row beyond the hidden list")
        << MapRequest::groupRow(3) << lines << ListOrder::Normal << -1 << ""
        << "La riga 4 non è più nell'elenco degli eventi";
}

void TestMapTarget::target()
{
    QFETCH(MapRequest, request);
    QFETCH(QStringList, byReply);
    QFETCH(ListOrder, order);
    QFETCH(int, focusedRow);
    QFETCH(QString, line);
    QFETCH(QString, failure);

    QList<Event> listed;
    for (const QString &eventLine : std::as_const(byReply)) {
        Event event;
        event.id = eventLine.section(QLatin1Char('|'), 1);
        event.line = eventLine;
        listed.append(event);
    }
    const MapTarget target =
        mapTarget(request, listed, textOrderIndices(byReply), order, focusedRow);
    QCOMPARE(target.event ? target.event->line : QString(), line);
    QCOMPARE(target.event.has_value(), failure.isEmpty());
    if (target.event)
        QCOMPARE(target.event->id, line.section(QLatin1Char('|'), 1));
    QCOMPARE(target.failure, failure);
}

QTEST_APPLESS_MAIN(TestMapTarget)
#include "tst_maptarget.moc"
