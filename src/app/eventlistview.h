#pragma once

#include <QListView>

/// The visible event list ("List1") over an EventListModel. Rows keep their text exactly; the
/// rows of the newest new events (EventListModel::IsNewRole) are drawn in bold with a red mark
/// at their left edge. Enter on a row asks for it on the map, as a double click does; Ctrl+C
/// copies the selected rows; the context menu opens the event's page (when the row has one,
/// EventListModel::EventPageRole) or its felt-report questionnaire ("L'hai sentito?", when it has
/// one, EventListModel::FeltReportRole), or copies the row. A row's tooltip (Qt::ToolTipRole) tells
/// what its text leaves out.
class EventListView : public QListView
{
    Q_OBJECT
public:
    explicit EventListView(QWidget *parent = nullptr);

    /// Whether row `row` is drawn marked as a new event.
    bool isMarked(int row) const;
    /// The tooltip of row `row`; empty shows none.
    QString rowToolTip(int row) const;

    /// The numbers of the selected rows, in list order.
    QList<int> selectedRowNumbers() const;
    /// The selected rows, in list order, one per line.
    QString selectedRowsText() const;

signals:
    /// Enter was pressed on the current row.
    void rowActivated();
    /// "Pagina dell'evento" was chosen for `row`.
    void eventPageRequested(int row);
    /// "L'hai sentito?" was chosen for `row`.
    void feltReportRequested(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;
};
