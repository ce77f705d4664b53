#include "maps/mappresenter.h"

#include "common/framewatch.h"
#include "feed/tempfolder.h"
#include "maps/eventmapfeed.h"
#include "maps/eventmapwindow.h"
#include "maps/mappage.h"
#include "maps/mapplacement.h"
#include "maps/maptarget.h"
#include "maps/mapviewer.h"
#include "maps/pagepolicy.h"
#include "maps/textfile.h"
#include "plugins/pluginloader.h"

#include <QCoreApplication>
#include <QFile>
#include <QScreen>
#include <QWidget>

namespace {

const QString kKmlFile = QStringLiteral("posizione.kml");
const QString kMapPage = QStringLiteral("gmaps.htm");

} // namespace

MapPresenter::MapPresenter(QWidget *window)
    : QObject(window), m_window(window), m_programFolder(QCoreApplication::applicationDirPath()),
      m_eventMapFeed(new EventMapFeed(this))
{
    // The map of all events takes each change while it is open; closed, it costs nothing.
    connect(m_eventMapFeed, &EventMapFeed::changed, this, [this] {
        if (m_eventMap)
            m_eventMap->setData(m_eventMapFeed->data());
    });
}

MapPresenter::~MapPresenter() = default;

MapViewer *MapPresenter::viewer() const
{
    return m_viewer;
}

QString MapPresenter::mapFilePath(const QString &folder)
{
    return folder + kKmlFile;
}

void MapPresenter::removeMapFiles(const QString &folder)
{
    QFile::remove(folder + kKmlFile);
    QFile::remove(folder + kMapPage);
    removeMapIcons(folder);
}

void MapPresenter::setCatalog(const EventCatalog *catalog)
{
    m_eventMapFeed->setCatalog(catalog);
}

void MapPresenter::setHomeAndService(const std::optional<NamedPlace> &home, const QString &service)
{
    m_eventMapFeed->setHomeAndService(home, service);
}

EventMapWindow *MapPresenter::showEventMap(QString *failure)
{
    if (!m_eventMap) {
        QString error;
        BrowserEngine *engine = loadBrowserEngine(&error);
        if (!engine) {
            if (failure)
                *failure = QStringLiteral("Mappa eventi non disponibile: %1").arg(error);
            return nullptr;
        }
        m_eventMap = new EventMapWindow(*engine, m_window);
        m_eventMap->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_eventMap, &EventMapWindow::eventClicked, this, &MapPresenter::eventMapClicked);
        connect(m_eventMap, &EventMapWindow::pageRequested, this,
                &MapPresenter::eventPageRequested);
        connect(m_eventMap, &EventMapWindow::feltReportRequested, this,
                &MapPresenter::feltReportRequested);
        m_eventMap->setData(m_eventMapFeed->data());
    }
    present(m_eventMap);
    m_eventMap->activateWindow();
    return m_eventMap;
}

void MapPresenter::present(QWidget *map)
{
    if (!map->isVisible()) {
        const QSize inside = map->size();
        place(map, inside);
        // Placed again with its own frame once the window manager has framed it.
        FrameWatch::whenFramed(map, [this, map, inside] { place(map, inside); });
    } else {
        const QRect strip = m_strip ? m_strip() : QRect();
        const QScreen *screen = m_window->screen();
        if (screen && !isClearOfStrip(map->frameGeometry(), screen->availableGeometry(), strip))
            place(map, map->size());
    }
    map->show();
    map->raise();
}

void MapPresenter::place(QWidget *map, const QSize &wantedInside)
{
    const QScreen *screen = m_window->screen();
    if (!screen)
        return;
    // The frame a map window has, or will have: the main window's, under the same window
    // manager, until the map's own is known.
    QMargins frame = FrameWatch::frameMargins(map);
    if (frame.isNull())
        frame = FrameWatch::frameMargins(m_window);
    const QRect placed = placeMapWindow(wantedInside.grownBy(frame), screen->availableGeometry(),
                                        m_window->frameGeometry(), m_strip ? m_strip() : QRect());
    if (placed.isEmpty())
        return;
    map->resize(placed.size().shrunkBy(frame));
    map->move(placed.topLeft());
}

EventMapWindow *MapPresenter::eventMap() const
{
    return m_eventMap;
}

void MapPresenter::selectOnEventMap(const QString &id)
{
    if (m_eventMap)
        m_eventMap->select(id);
}

MapDisplay MapPresenter::GH(const MapRequest &request, const MapContext &context)
{
    MapDisplay display;
    if (context.mapProgram == MapProgram::EventMap) {
        const MapTarget target = mapTarget(request, context.listed, context.textOrder,
                                           context.order, context.focusedRow);
        display.failure = target.failure;
        if (target.event) {
            if (EventMapWindow *map = showEventMap(&display.failure))
                map->centreOn(target.event->id);
        }
        return display;
    }
    const bool groupRow = request.kind == MapRequest::Kind::GroupRow;
    // A group starts its view afresh, even when its row then cannot be shown.
    if (groupRow)
        m_view.clear();
    const MapTarget target =
        mapTarget(request, context.listed, context.textOrder, context.order, context.focusedRow);
    if (!target.event) {
        display.failure = target.failure;
        return display;
    }

    const EventValues event = eventValues(*target.event);
    if (context.single)
        m_view.clear();
    if (context.mapProgram == MapProgram::GoogleMaps) {
        display.failure = showMapPage(event, target.event->id);
        return display;
    }

    QString error;
    m_view.show(event, context.filterText);
    if (request.kind == MapRequest::Kind::GroupEnd)
        m_view.setPlacemarks(GroupPlacemarks);
    if (groupRow) {
        GroupPlacemarks += m_view.placemarks();
        return display;
    }
    const QString folder = TempFolder(&error);
    if (folder.isEmpty() || !writeMapIcons(folder, &error) ||
        !writeTextFile(mapFilePath(folder), kmlDocument(m_view.placemarks()), &error)) {
        display.failure = error;
        return display;
    }
    display.mapFileWritten = true;
    return display;
}

QString MapPresenter::showMapPage(const EventValues &event, const QString &eventId)
{
    const QString templatePath = m_programFolder + QStringLiteral("/template.txt");
    QFile file(templatePath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Impossibile leggere %1: %2").arg(templatePath, file.errorString());
    const QString templateText = QString::fromUtf8(file.readAll());
    const QString page = mapPage(templateLines(templateText), event);

    QString error;
    const QString folder = TempFolder(&error);
    if (folder.isEmpty())
        return error;
    const QString pagePath = folder + kMapPage;
    if (!writeTextFile(pagePath, page, &error))
        return error;
    if (!m_viewer) {
        BrowserEngine *engine = loadBrowserEngine(&error);
        if (!engine)
            return QStringLiteral("Impossibile mostrare %1: %2").arg(pagePath, error);
        m_viewer = new MapViewer(*engine, m_window);
        m_viewer->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_viewer, &MapViewer::mapReady, this, [this] { present(m_viewer); });
        connect(m_viewer, &MapViewer::mapMissing, this, &MapPresenter::onMapMissing);
    }
    m_viewerEventId = eventId;
    // The page written is the template's; the page shown has the template's content policy
    // too.
    m_viewer->showPage(kMapPage, withPolicy(page, mapPagePolicy(templateText)));
    return {};
}

void MapPresenter::onMapMissing()
{
    // A page without its map shows nothing of the event: the map of all events, which draws
    // its outline without network, shows it instead.
    if (MapViewer *viewer = m_viewer) {
        m_viewer.clear();
        viewer->close();
    }
    QString failure;
    EventMapWindow *map = showEventMap(&failure);
    if (!map) {
        emit notice(failure);
        return;
    }
    map->centreOn(m_viewerEventId);
    if (!m_fallbackTold) {
        m_fallbackTold = true;
        emit notice(kMapFallbackNotice);
    }
}
