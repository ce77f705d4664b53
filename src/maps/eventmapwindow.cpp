#include "maps/eventmapwindow.h"

#include "common/appicon.h"
#include "maps/eventmapdata.h"
#include "maps/pagepolicy.h"
#include "plugins/browserengine.h"

#include <QFile>
#include <QIcon>
#include <QJsonArray>

namespace {

const QLatin1String kSelectMark("tremoria:select:");
const QLatin1String kOpenMark("tremoria:open:");
const QLatin1String kFeltMark("tremoria:felt:");

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QString EventMapWindow::leafletFolder()
{
    const QString set = qEnvironmentVariable("TREMORIA_LEAFLET");
    return set.isEmpty() ? QStringLiteral("/usr/share/javascript/leaflet") : set;
}

QString EventMapWindow::tileAddress()
{
    if (qEnvironmentVariableIsSet("TREMORIA_TILES"))
        return qEnvironmentVariable("TREMORIA_TILES");
    return QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
}

// A page of the program's own, with Leaflet from the system's folder, served by the browser
// engine from memory; it asks the tile server on line for images, and for nothing else.
EventMapWindow::EventMapWindow(BrowserEngine &engine, QWidget *parent)
    : QWidget(parent, Qt::Window), m_page(engine.createView(this, {}))
{
    setObjectName(QStringLiteral("MappaEventi"));
    setWindowTitle(QStringLiteral("Mappa eventi - Tremoria"));
    setWindowIcon(appIcon());
    m_page->setLoadHandler([this](bool ok) { onLoaded(ok); });
    m_page->setConsoleHandler([this](const QString &message) { onConsole(message); });
    resize(900, 700);

    const QString page = QString::fromUtf8(contentOf(QStringLiteral(":/maps/eventmap.html")));
    m_page->showFiles(
        {{QStringLiteral("eventmap.html"),
          withPolicy(page, eventMapPolicy(tileAddress())).toUtf8()},
         {QStringLiteral("eventmap.css"), contentOf(QStringLiteral(":/maps/eventmap.css"))},
         {QStringLiteral("eventmap.js"), contentOf(QStringLiteral(":/maps/eventmap.js"))},
         {QStringLiteral("leaflet.css"),
          contentOf(leafletFolder() + QStringLiteral("/leaflet.css"))},
         {QStringLiteral("leaflet.js"),
          contentOf(leafletFolder() + QStringLiteral("/leaflet.js"))}},
        QStringLiteral("eventmap.html"));
}

EventMapWindow::~EventMapWindow() = default;

QWidget *EventMapWindow::browser() const
{
    return m_page->view();
}

QObject *EventMapWindow::page() const
{
    return m_page->enginePage();
}

void EventMapWindow::onLoaded(bool ok)
{
    if (!ok || m_ready)
        return;
    QFile outline(QStringLiteral(":/maps/mediterraneo.geojson"));
    outline.open(QIODevice::ReadOnly);
    m_page->runJavaScript(QStringLiteral("window.tremoria.setOutline(%1);")
                              .arg(QString::fromUtf8(outline.readAll())));
    m_page->runJavaScript(
        QStringLiteral("window.tremoria.setTiles(%1);").arg(scriptArgument(tileAddress())));
    m_ready = true;
    for (const QString &script : std::as_const(m_waiting))
        m_page->runJavaScript(script);
    m_waiting.clear();
    emit ready();
}

void EventMapWindow::run(const QString &script)
{
    if (m_ready)
        m_page->runJavaScript(script);
    else
        m_waiting.append(script);
}

void EventMapWindow::onConsole(const QString &message)
{
    // What the page says carries an event's id, and only an event the map shows counts: the
    // program makes the address of its page.
    if (message.startsWith(kSelectMark))
        emit eventClicked(message.mid(kSelectMark.size()));
    else if (message.startsWith(kOpenMark) && m_ids.contains(message.mid(kOpenMark.size())))
        emit pageRequested(message.mid(kOpenMark.size()));
    else if (message.startsWith(kFeltMark) && m_feltIds.contains(message.mid(kFeltMark.size())))
        emit feltReportRequested(message.mid(kFeltMark.size()));
}

void EventMapWindow::setData(const QJsonObject &data)
{
    m_ids.clear();
    m_feltIds.clear();
    const QJsonArray events = data.value(QStringLiteral("events")).toArray();
    for (const QJsonValue &value : events) {
        const QJsonObject event = value.toObject();
        const QString id = event.value(QStringLiteral("id")).toString();
        m_ids.insert(id);
        if (event.contains(QStringLiteral("felt")))
            m_feltIds.insert(id);
    }
    run(QStringLiteral("window.tremoria.setData(%1);").arg(scriptArgument(data)));
}

void EventMapWindow::centreOn(const QString &id)
{
    run(QStringLiteral("window.tremoria.centreOn(%1);").arg(scriptArgument(id)));
}

void EventMapWindow::select(const QString &id)
{
    run(QStringLiteral("window.tremoria.select(%1);").arg(scriptArgument(id)));
}

void EventMapWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    browser()->setGeometry(rect());
}
