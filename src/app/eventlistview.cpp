#include "app/eventlistview.h"

#include "app/plaintooltip.h"
#include "feed/eventlistmodel.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QUrl>

#include <algorithm>

namespace {

// Draws the rows of new events in bold, with a mark at their left edge; the text and the
// width of every character stay as they are (the bold face of the fixed-pitch font has the
// same advance).
class MarkedRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const bool marked = index.data(EventListModel::IsNewRole).toBool();
        QStyleOptionViewItem styled = option;
        if (marked)
            styled.font.setBold(true);
        QStyledItemDelegate::paint(painter, styled, index);
        if (marked)
            painter->fillRect(QRect(option.rect.left(), option.rect.top(), 3, option.rect.height()),
                              QColor(200, 0, 0));
    }
};

} // namespace

EventListView::EventListView(QWidget *parent) : QListView(parent)
{
    setItemDelegate(new MarkedRowDelegate(this));
}

bool EventListView::isMarked(int row) const
{
    return model() && model()->index(row, 0).data(EventListModel::IsNewRole).toBool();
}

QString EventListView::rowToolTip(int row) const
{
    return model() ? model()->index(row, 0).data(Qt::ToolTipRole).toString() : QString();
}

bool EventListView::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QListView::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString text = index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), plainToolTip(text), viewport(), visualRect(index));
    return true;
}

QList<int> EventListView::selectedRowNumbers() const
{
    // Read from the ranges of the selection: QItemSelectionModel::selectedRows() looks for
    // each row through every range, which for a thousand rows picked one by one takes longer
    // than showing them. The list has one column, so a row in a range is a selected row;
    // ranges may overlap.
    QList<int> rows;
    for (const QItemSelectionRange &range : selectionModel()->selection()) {
        if (!range.isValid() || range.parent().isValid())
            continue;
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QString EventListView::selectedRowsText() const
{
    QStringList rows;
    for (const int row : selectedRowNumbers())
        rows.append(model()->index(row, 0).data().toString());
    return rows.join(QLatin1Char('\n'));
}

void EventListView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(selectedRowsText());
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        currentIndex().isValid()) {
        emit rowActivated();
        return;
    }
    QListView::keyPressEvent(event);
}

void EventListView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    const int row = index.row();
    const QString text = index.data().toString();
    const bool hasPage = !index.data(EventListModel::EventPageRole).toUrl().isEmpty();
    // Shown without waiting for it: the window goes on while the menu is open.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *page = menu->addAction(QStringLiteral("Pagina dell'evento"));
    page->setEnabled(hasPage);
    connect(page, &QAction::triggered, this, [this, row] { emit eventPageRequested(row); });
    QAction *felt = menu->addAction(QStringLiteral("L'hai sentito?"));
    felt->setEnabled(!index.data(EventListModel::FeltReportRole).toUrl().isEmpty());
    connect(felt, &QAction::triggered, this, [this, row] { emit feltReportRequested(row); });
    QAction *copy = menu->addAction(QStringLiteral("Copia riga"));
    connect(copy, &QAction::triggered, this, [text] { QApplication::clipboard()->setText(text); });
    menu->popup(event->globalPos());
}
