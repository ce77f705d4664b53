#include "maps/mappresenter.h"

#include "feed/tempfolder.h"
#include "maps/mappage.h"
#include "maps/maptarget.h"
#include "maps/mapviewer.h"
#include "maps/textfile.h"

#include <QCoreApplication>
#include <QFile>

namespace {

const QString kKmlFile = QStringLiteral("posizione.kml");
const QString kMapPage = QStringLiteral("gmaps.htm");

} // namespace

MapPresenter::MapPresenter(QWidget *window)
    : QObject(window), m_window(window), m_programFolder(QCoreApplication::applicationDirPath())
{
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

MapDisplay MapPresenter::GH(const QString &t, const MapContext &context)
{
    MapDisplay display;
    display.t = t;
    const bool groupRow = isRowNumber(t);
    // A group starts its view afresh, even when its row then cannot be shown.
    if (groupRow)
        m_view.clear();
    const MapTarget target =
        mapTarget(t, context.byText, context.byReply, context.order, context.focusedRow);
    if (!target.failure.isEmpty()) {
        display.failure = target.failure;
        return display;
    }

    QString error;
    const std::optional<EventValues> event = eventValues(target.line, &error);
    if (!event) {
        display.failure = error;
        return display;
    }
    if (context.single)
        m_view.clear();
    if (context.mapProgram == QLatin1String("Google Maps")) {
        display.failure = showMapPage(*event);
        return display;
    }

    m_view.show(*event, context.filterText);
    if (t == QLatin1String("fine")) {
        display.t.clear();
        m_view.setPlacemarks(GroupPlacemarks);
    }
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

QString MapPresenter::showMapPage(const EventValues &event)
{
    const QString templatePath = m_programFolder + QStringLiteral("/template.txt");
    QFile file(templatePath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Impossibile leggere %1: %2").arg(templatePath, file.errorString());
    const QString page = mapPage(templateLines(QString::fromUtf8(file.readAll())), event);

    QString error;
    const QString folder = TempFolder(&error);
    if (folder.isEmpty())
        return error;
    const QString pagePath = folder + kMapPage;
    if (!writeTextFile(pagePath, page, &error))
        return error;
    if (!m_viewer) {
        m_viewer = new MapViewer(m_window);
        m_viewer->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_viewer->showPage(pagePath);
    return {};
}
