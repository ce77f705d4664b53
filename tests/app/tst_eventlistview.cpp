#include "app/eventlistview.h"
#include "feed/eventlistmodel.h"
#include "readevents.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>

#include <algorithm>

namespace {

// One step of a selection as the user makes it: rows `from` to `to` selected or deselected.
struct Step
{
    int from;
    int to;
    QItemSelectionModel::SelectionFlags command;
};

constexpr auto kSelect = QItemSelectionModel::Select;
constexpr auto kDeselect = QItemSelectionModel::Deselect;

// Newest first: 30 Norcia, 10 Visso, 20 Cascia.
QStringList replyLines()
{
    const QString line = QStringLiteral("%1|%2|42.6775|13.2575|9.2|SURVEY-INGV||||ML|%3|--|%4");
    return {line.arg("30", "2016-05-24T09:00:00", "2.3", "Norcia (PG)"),
            line.arg("10", "2016-05-24T08:00:00", "3.1", "Visso (MC)"),
            line.arg("20", "2016-05-24T07:00:00", "1.9", "Cascia (PG)")};
}

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestEventListView : public QObject
{
    Q_OBJECT

private slots:
    void selectedRows_data();
    void selectedRows();
    void viewReadsTheRoles();
    void contextMenuOffersWhatTheEventHas_data();
    void contextMenuOffersWhatTheEventHas();
};

void TestEventListView::selectedRows_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QList<int>>("rows");

    QTest::newRow("none") << QList<Step>{} << QList<int>{};
    QTest::newRow("one by one, last first")
        << QList<Step>{{7, 7, kSelect}, {2, 2, kSelect}, {4, 4, kSelect}} << QList<int>{2, 4, 7};
    QTest::newRow("ranges that overlap")
        << QList<Step>{{1, 4, kSelect}, {3, 6, kSelect}, {5, 5, kSelect}}
        << QList<int>{1, 2, 3, 4, 5, 6};
    QTest::newRow("a row taken out of a range")
        << QList<Step>{{0, 5, kSelect}, {2, 2, kDeselect}} << QList<int>{0, 1, 3, 4, 5};
    QTest::newRow("all, then none")
        << QList<Step>{{0, 9, kSelect}, {0, 9, kDeselect}} << QList<int>{};
}

void TestEventListView::selectedRows()
{
    QFETCH(QList<Step>, steps);
    QFETCH(QList<int>, rows);
    QStringListModel model(QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    EventListView list;
    list.setModel(&model);
    list.setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const Step &step : std::as_const(steps))
        list.selectionModel()->select(QItemSelection(model.index(step.from), model.index(step.to)),
                                      step.command);

    QCOMPARE(list.selectedRowNumbers(), rows);
    // The same rows as Qt's own answer, which looks for each row through every range.
    QList<int> byQt;
    for (const QModelIndex &index : list.selectionModel()->selectedRows())
        byQt.append(index.row());
    std::sort(byQt.begin(), byQt.end());
    QCOMPARE(list.selectedRowNumbers(), byQt);

    QStringList texts;
    for (const int row : std::as_const(rows))
        texts.append(model.index(row).data().toString());
    QCOMPARE(list.selectedRowsText(), texts.join(QLatin1Char('\n')));
}

void TestEventListView::viewReadsTheRoles()
{
    EventCatalog catalog;
    refresh(catalog, readEvents(replyLines()));
    EventListModel model(&catalog);
    EventListView view;
    view.setModel(&model);
    model.setNewIds({QStringLiteral("10")});
    QVERIFY(!view.isMarked(0));
    QVERIFY(view.isMarked(1));
    QVERIFY(!view.isMarked(5));
    QCOMPARE(view.rowToolTip(2), QStringLiteral("Ora UTC: 24/05/2016 07.00.00"));
    QCOMPARE(view.rowToolTip(5), QString());
}

void TestEventListView::contextMenuOffersWhatTheEventHas_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("eventId");
    QTest::addColumn<bool>("page"); // "Pagina dell'evento" enabled
    QTest::addColumn<bool>("felt"); // "L'hai sentito?" enabled

    QTest::newRow("INGV, an event by number") << "https://webservices.ingv.it"
                                              << "33917801" << true << true;
    QTest::newRow("INGV, an event by another id") << "https://webservices.ingv.it"
                                                  << "smi:33917801" << true << false;
    QTest::newRow("EMSC, pages and no questionnaire") << "https://www.seismicportal.eu"
                                                      << "33917801" << true << false;
    QTest::newRow("another service") << "http://127.0.0.1:8080"
                                     << "33917801" << false << false;
}

void TestEventListView::contextMenuOffersWhatTheEventHas()
{
    // The menu of a row offers the event's page and its questionnaire when it has them; the
    // questionnaire is asked for by row.
    QFETCH(QString, service);
    QFETCH(QString, eventId);
    QFETCH(bool, page);
    QFETCH(bool, felt);
    EventCatalog catalog;
    refresh(catalog, readEvents({replyLines().at(0),
                                 QStringLiteral("%1|2016-05-24T08:30:00|42.6775|13.2575|"
                                                "9.2|SURVEY-INGV||||ML|2.0|--|Preci (PG)")
                                     .arg(eventId)}));
    EventListModel model(&catalog);
    model.setService(service);
    EventListView view;
    view.setModel(&model);
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QModelIndex row = model.indexOfId(eventId);
    QVERIFY(row.isValid());
    QSignalSpy pages(&view, &EventListView::eventPageRequested);
    QSignalSpy felts(&view, &EventListView::feltReportRequested);

    const QPoint at = view.visualRect(row).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view.viewport(), &click);
    auto *menu = view.findChild<QMenu *>();
    QVERIFY(menu);
    QStringList entries;
    for (const QAction *action : menu->actions())
        entries << action->text();
    QCOMPARE(entries, (QStringList{"Pagina dell'evento", "L'hai sentito?", "Copia riga"}));
    QCOMPARE(menu->actions().at(0)->isEnabled(), page);
    QCOMPARE(menu->actions().at(1)->isEnabled(), felt);
    if (felt) {
        menu->actions().at(1)->trigger();
        QCOMPARE(felts.size(), 1);
        QCOMPARE(felts.at(0).at(0).toInt(), row.row());
        QCOMPARE(pages.size(), 0);
    }
}

QTEST_MAIN(TestEventListView)
#include "tst_eventlistview.moc"
