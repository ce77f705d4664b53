#pragma once

#include "app/windowcontrols.h"
#include "maps/mapprogram.h"
#include "maps/maptarget.h"

#include <QObject>

class AlertDispatcher;
class EventCatalog;
class EventListModel;
class EventListView;
class MapPresenter;
struct MapContext;
class QTimer;
class StatusHistory;

/// The maps the window asks for: the map program chosen under "Gt", the event of the focused
/// row shown on it (a double click, Enter, a notification's "Mappa"), the newest event shown ten
/// seconds after a refresh brought new ones ("Timer2"), the group of "Apri gruppo", the map file
/// handed to the desktop a moment after it is written ("Timer3"). The list and the map of all
/// events select together.
class MapRequests : public QObject
{
    Q_OBJECT
public:
    /// Requests of `window`, whose `list` shows `rows` of `catalog`; failures go to `status`.
    /// The list's double click and Enter, and the map menu's entries, are wired here; the
    /// menus must be built.
    MapRequests(QWidget *window, MapPresenter *maps, const EventCatalog *catalog,
                EventListModel *rows, EventListView *list, const StripControls &strip,
                const MenuControls &menus, StatusHistory *status, AlertDispatcher *alerts);

    /// Shows the event `request` asks for on the map chosen under "Gt" (see MapPresenter::GH);
    /// a failure is shown in the status caption.
    void GH(const MapRequest &request);
    /// Shows the event of the focused row, unless the newest event's display is on its way.
    void showFocused();
    /// Focuses the row of the event `id` and shows it; says so when it is listed no more.
    void showEvent(const QString &id);
    /// Colours the list and shows the newest event when Timer2 runs out.
    void showNewestSoon();
    /// Makes `program` the map program; the map of all events opens at once.
    void chooseProgram(MapProgram program);
    /// "Apri gruppo" and "Singolo", which only Google Earth uses, follow the program chosen.
    void showProgramChoice();
    /// Shows the selected rows together on Google Earth ("Apri gruppo").
    void openGroup();
    /// Stops Timer2 and Timer3: the window closes.
    void stop();

    /// The delayed automatic display (Timer2 calls it once, ten seconds after new events).
    void onTimer2Tick();
    /// Opens the map file in the desktop's program for .kml (Timer3 calls it once).
    void onTimer3Tick();

private:
    MapContext context() const;
    void show(const MapRequest &request, const MapContext &context);

    QWidget *m_window;
    MapPresenter *m_maps;
    const EventCatalog *m_catalog;
    EventListModel *m_rows;
    EventListView *m_list;
    const StripControls &m_strip;
    const MenuControls &m_menus;
    StatusHistory *m_status;
    AlertDispatcher *m_alerts;
    QTimer *m_autoDisplayTimer;
    QTimer *m_openMapTimer;
};
