#include "maps/eventmapwindow.h"

#include "common/appicon.h"
#include "maps/eventmapdata.h"
#include "plugins/browserengine.h"

#include <QFile>
#include <QIcon>
#include <QUrl>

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

// A page of the program's own, with Leaflet from the system's folder, that asks the tile server
// on line.
EventMapWindow::EventMapWindow(BrowserEngine &engine, QWidget *parent)
    : QWidget(parent, Qt::Window),
      m_page(engine.createView(this, BrowserEngine::LocalPageReachesNetwork))
{
    setObjectName(QStringLiteral("MappaEventi"));
    setWindowTitle(QStringLiteral("Mappa eventi - Tremoria"));
    setWindowIcon(appIcon());
    m_page->setLoadHandler([this](bool ok) { onLoaded(ok); });
    m_page->setConsoleHandler([this](const QString &message) {
        if (message.startsWith(QLatin1String("tremoria:select:")))
            emit eventClicked(message.mid(16));
        else if (message.startsWith(QLatin1String("tremoria:open:"))) {
            // Only a web page is opened from the map, never a file or a program.
            const QUrl page(message.mid(14), QUrl::StrictMode);
            if (page.isValid() &&
                (page.scheme() == QLatin1String("https") || page.scheme() == QLatin1String("http")))
                emit pageRequested(page);
        }
    });
    resize(900, 700);

    QFile page(QStringLiteral(":/maps/eventmap.html"));
    page.open(QIODevice::ReadOnly);
    m_page->setHtml(QString::fromUtf8(page.readAll()),
                    QUrl::fromLocalFile(leafletFolder() + QLatin1Char('/')));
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

void EventMapWindow::setData(const QJsonObject &data)
{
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
