/*
 * Sends the window's map requests to MapPresenter and reports failures in the status history. The
 * constructor wires the list, the map menu and the presenter's signals. Each request takes a
 * MapContext snapshot of catalog, rows, list and strip, and passes it with a MapRequest to the
 * presenter's GH. When a map file was written, Timer3 (100) hands it to the desktop once it runs
 * out. Timer2 (10000) delays the newest event's display and holds back focused-row displays
 * meanwhile; stop() halts both timers.
 */
#include "app/maprequests.h"

#include "alerts/alertdispatcher.h"
#include "app/eventlistview.h"
#include "app/statushistory.h"
#include "feed/eventcatalog.h"
#include "feed/eventlistmodel.h"
#include "feed/tempfolder.h"
#include "maps/mappresenter.h"

#include <QAction>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QUrl>

MapRequests::MapRequests(QWidget *window, MapPresenter *maps, const EventCatalog *catalog,
                         EventListModel *rows, EventListView *list, const StripControls &strip,
                         const MenuControls &menus, StatusHistory *status, AlertDispatcher *alerts)
    : QObject(window), m_window(window), m_maps(maps), m_catalog(catalog), m_rows(rows),
      m_list(list), m_strip(strip), m_menus(menus), m_status(status), m_alerts(alerts),
      m_autoDisplayTimer(oneShotTimer(this, "Timer2", 10000)),
      m_openMapTimer(oneShotTimer(this, "Timer3", 100))
{
    connect(m_autoDisplayTimer, &QTimer::timeout, this, &MapRequests::onTimer2Tick);
    connect(m_openMapTimer, &QTimer::timeout, this, &MapRequests::onTimer3Tick);
    connect(list, &QListView::doubleClicked, this, &MapRequests::showFocused);
    connect(list, &EventListView::rowActivated, this, &MapRequests::showFocused);
    const std::pair<QAction *, MapProgram> programs[] = {
        {menus.googleMaps, MapProgram::GoogleMaps},
        {menus.googleEarth, MapProgram::GoogleEarth},
        {menus.eventMap, MapProgram::EventMap}};
    // The init-capture copies `program`, since a structured binding cannot be captured by a lambda
    // before C++20.
    for (const auto &[entry, program] : programs)
        connect(entry, &QAction::triggered, this,
                [this, program = program] { chooseProgram(program); });
    connect(menus.openGroup, &QAction::triggered, this, &MapRequests::openGroup);
    connect(maps, &MapPresenter::notice, status, &StatusHistory::show);
    // Map windows keep clear of the strip, where "Aggiorna" is.
    maps->setStripArea([this] {
        // A hidden or minimised window has no strip on screen, so an empty rectangle leaves map
        // windows free to go anywhere.
        if (!m_window->isVisible() || m_window->isMinimized())
            return QRect();
        return QRect(m_strip.frame->mapToGlobal(QPoint(0, 0)), m_strip.frame->size());
    });
    // The list and the map of all events select together.
    connect(maps, &MapPresenter::eventMapClicked, this, [this](const QString &id) {
        // An event no longer listed gives an invalid index, and then the list's current row stays
        // as it is.
        const QModelIndex row = m_rows->indexOfId(id);
        if (row.isValid())
            m_list->setCurrentIndex(row);
    });
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // With no event map open, or no current row (an emptied list), there is nothing to
                // select.
                if (m_maps->eventMap() && current.isValid())
                    m_maps->selectOnEventMap(current.data(EventListModel::EventIdRole).toString());
            });
}

void MapRequests::GH(const MapRequest &request)
{
    show(request, context());
}

void MapRequests::showFocused()
{
    // A display of its own is on its way while Timer2 runs.
    if (m_autoDisplayTimer->isActive())
        return;
    GH(MapRequest::focused());
}

void MapRequests::showEvent(const QString &id)
{
    const QModelIndex row = m_rows->indexOfId(id);
    if (!row.isValid()) {
        m_status->show(QStringLiteral("L'evento non è più nell'elenco"));
        return;
    }
    m_list->setCurrentIndex(row);
    showFocused();
}

void MapRequests::showNewestSoon()
{
    // The list stays coloured until onTimer2Tick clears it.
    setListAlert(m_list, true);
    m_autoDisplayTimer->start();
}

void MapRequests::chooseProgram(MapProgram program)
{
    m_menus.mapMenu->setTitle(mapProgramCaption(program));
    showProgramChoice();
    // Only the map of all events opens at once; the other programs wait for a request.
    if (program != MapProgram::EventMap)
        return;
    QString failure;
    if (!m_maps->showEventMap(&failure))
        m_status->show(failure);
}

void MapRequests::showProgramChoice()
{
    // A title that names no program compares unequal here, so both controls are disabled.
    const bool earth = mapProgramNamed(m_menus.mapMenu->title()) == MapProgram::GoogleEarth;
    m_menus.openGroup->setEnabled(earth);
    m_strip.single->setEnabled(earth);
}

void MapRequests::openGroup()
{
    // Clearing first keeps rows of an earlier group out of this one.
    m_maps->clearGroup();
    // One context for the whole group, and the selected rows from the selection itself, in
    // the order of the list.
    const MapContext group = context();
    for (const int row : m_list->selectedRowNumbers())
        show(MapRequest::groupRow(row), group);
    // The end request comes after every row, with the same context, so the presenter sees the
    // group whole.
    show(MapRequest::groupEnd(), group);
}

void MapRequests::stop()
{
    m_autoDisplayTimer->stop();
    m_openMapTimer->stop();
}

void MapRequests::onTimer2Tick()
{
    m_autoDisplayTimer->stop();
    setListAlert(m_list, false);
    GH(MapRequest::newest());
}

void MapRequests::onTimer3Tick()
{
    m_openMapTimer->stop();
    // An empty folder name opens nothing.
    const QString folder = TempFolder();
    if (!folder.isEmpty())
        m_alerts->open(QUrl::fromLocalFile(MapPresenter::mapFilePath(folder)));
}

MapContext MapRequests::context() const
{
    MapContext context;
    context.listed = m_catalog->listed();
    context.textOrder = m_catalog->textOrder();
    context.order = m_rows->order();
    // With no current index, row() is -1.
    context.focusedRow = m_list->currentIndex().row();
    context.filterText = m_strip.filter->text();
    context.single = m_strip.single->checkState() == Qt::Checked;
    // A caption of no map program, as a settings file edited by hand may hold, draws the map
    // file: the group and "Singolo" stay off, as for any map but Google Earth.
    context.mapProgram =
        mapProgramNamed(m_menus.mapMenu->title()).value_or(MapProgram::GoogleEarth);
    return context;
}

void MapRequests::show(const MapRequest &request, const MapContext &context)
{
    const MapDisplay display = m_maps->GH(request, context);
    if (!display.failure.isEmpty())
        m_status->show(display.failure);
    // Starting a running QTimer restarts it. So when a group writes the file for three rows and
    // the end, the desktop opens it once, 100 after the last write.
    if (display.mapFileWritten)
        m_openMapTimer->start();
}
