#pragma once

#include <QListView>

#include <functional>

/// The visible event list ("List1"). Rows keep their text exactly; the rows of the newest new
/// events are drawn in bold with a red mark at their left edge. Enter on a row asks for it on
/// the map, as a double click does; Ctrl+C copies the selected rows; the context menu opens the
/// event's page or copies the row. A row's tooltip tells what its text leaves out.
class EventListView : public QListView
{
    Q_OBJECT
public:
    explicit EventListView(QWidget *parent = nullptr);

    /// Tells, for each row as it is drawn, whether it shows a new event.
    void setMarked(std::function<bool(int row)> isMarked);
    /// Whether row `row` is drawn marked as a new event.
    bool isMarked(int row) const { return m_isMarked && m_isMarked(row); }
    /// Tells whether a row's event has a page to open.
    void setHasEventPage(std::function<bool(int row)> hasPage);

    /// Tells the tooltip of each row; an empty text shows none.
    void setToolTipOf(std::function<QString(int row)> toolTipOf);
    /// The tooltip of row `row`.
    QString rowToolTip(int row) const { return m_toolTipOf ? m_toolTipOf(row) : QString(); }

    /// The numbers of the selected rows, in list order.
    QList<int> selectedRowNumbers() const;
    /// The selected rows, in list order, one per line.
    QString selectedRowsText() const;

signals:
    /// Enter was pressed on the current row.
    void rowActivated();
    /// "Pagina dell'evento" was chosen for `row`.
    void eventPageRequested(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    std::function<bool(int)> m_isMarked;
    std::function<bool(int)> m_hasEventPage;
    std::function<QString(int)> m_toolTipOf;
};
