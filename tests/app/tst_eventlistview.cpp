#include "app/eventlistview.h"
#include "feed/eventlistmodel.h"
#include "readevents.h"

#include <QItemSelectionModel>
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

QTEST_MAIN(TestEventListView)
#include "tst_eventlistview.moc"
