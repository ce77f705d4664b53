#pragma once

#include "feed/event.h"
#include "feed/listorder.h"
#include "feed/namedplace.h"
#include "maps/kmldocument.h"
#include "maps/mapprogram.h"
#include "maps/maptarget.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class EventCatalog;
class EventMapFeed;
class EventMapWindow;
class MapViewer;
class QWidget;

/// What the status says, once a run, when the Google Maps page cannot show its map.
inline const QString kMapFallbackNotice =
    QStringLiteral("Mappa di Google non raggiungibile: evento mostrato sulla mappa degli eventi");

/// What a map display reads from the window, as it stands when the display is asked for.
struct MapContext
{
    QList<Event> listed;                 ///< the listed events, in reply order
    QList<qsizetype> textOrder;          ///< their text order (see textOrderIndices)
    ListOrder order = ListOrder::Normal; ///< the order of the visible list
    int focusedRow = -1;                 ///< the row of the event list with the focus; -1 for none
    QString filterText;                  ///< the filter box as typed
    bool single = false;                 ///< "Singolo" checked
    MapProgram mapProgram = MapProgram::GoogleMaps; ///< the map chosen in the map menu
};

/// The outcome of one call of `GH`.
struct MapDisplay
{
    QString failure;             ///< why nothing was shown; empty on success
    bool mapFileWritten = false; ///< posizione.kml was written and waits to be opened
};

/// The map generator `GH` and what it keeps: the placemarks shown in the Google Earth view
/// (`ViewPlacemarks`), those collected by the group command (`GroupPlacemarks`), the map file
/// with its icons, the map page and its viewer window.
///
/// A map window is shown wholly on the main window's screen and clear of its strip of
/// controls (see placeMapWindow). The viewer comes up once its page shows its map; when the
/// page cannot (no network), the event is shown on the map of all events instead.
class MapPresenter : public QObject
{
    Q_OBJECT
public:
    /// A presenter whose viewer window, once made, belongs to `window`.
    explicit MapPresenter(QWidget *window);
    ~MapPresenter() override;

    /// The folder that holds template.txt; the executable's folder unless set.
    void setProgramFolder(const QString &folder) { m_programFolder = folder; }

    /// Where the main window's strip of controls stands on the screen, asked each time a map
    /// window is placed; a null rectangle while there is none to keep clear.
    void setStripArea(std::function<QRect()> strip) { m_strip = std::move(strip); }

    /// Shows the event `request` asks for on the map `context.mapProgram` names (see
    /// mapTarget): a group row is added to the group without being shown, the group end shows
    /// the group. The map of all events opens, or comes up, centred on the event.
    MapDisplay GH(const MapRequest &request, const MapContext &context);

    /// Empties the group before "Apri gruppo" collects it.
    void clearGroup() { GroupPlacemarks.clear(); }

    QString viewPlacemarks() const { return m_view.placemarks(); }
    QString groupPlacemarks() const { return GroupPlacemarks; }

    /// The map viewer, while it is open.
    MapViewer *viewer() const;

    /// The map of all events shows the events `catalog` lists, brought up to date at each
    /// change while it is open, else when it opens.
    void setCatalog(const EventCatalog *catalog);
    /// The home place and the FDSN service the map of all events reads (see eventMapData).
    void setHomeAndService(const std::optional<NamedPlace> &home, const QString &service);
    /// Opens the map of all events, or brings it up. Null, with the reason in `failure`, when
    /// the browser engine cannot be loaded.
    EventMapWindow *showEventMap(QString *failure = nullptr);
    /// The map of all events, while it is open.
    EventMapWindow *eventMap() const;
    /// Opens the balloon of the event `id` on the map of all events, while it is open.
    void selectOnEventMap(const QString &id);

    /// The map file in the private folder `folder`.
    static QString mapFilePath(const QString &folder);
    /// Removes the map file, its icons and the map page from the private folder `folder`;
    /// one that cannot go does not keep the others.
    static void removeMapFiles(const QString &folder);

signals:
    /// The user clicked the event `id` on the map of all events.
    void eventMapClicked(const QString &id);
    /// The user asked for the page of the event `id` from the map of all events.
    void eventPageRequested(const QString &id);
    /// The user asked for the felt-report questionnaire of the event `id` from the map of all
    /// events.
    void feltReportRequested(const QString &id);
    /// Something the status caption should say (kMapFallbackNotice, or why no map could be
    /// shown).
    void notice(const QString &text);

private:
    QString showMapPage(const EventValues &event, const QString &eventId);
    void onMapMissing();
    void present(QWidget *map);
    void place(QWidget *map, const QSize &wantedInside);

    QWidget *m_window;
    QString m_programFolder;
    PlacemarkView m_view; // ViewPlacemarks
    QString GroupPlacemarks;
    QPointer<MapViewer> m_viewer;
    QString m_viewerEventId; // the event of the page the viewer last loaded
    bool m_fallbackTold = false;
    std::function<QRect()> m_strip;
    EventMapFeed *m_eventMapFeed;
    QPointer<EventMapWindow> m_eventMap;
};
