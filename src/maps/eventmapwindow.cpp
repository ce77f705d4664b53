#include "maps/eventmapwindow.h"

#include "alerts/silentpage.h"
#include "maps/eventmapdata.h"

#include <QFile>
#include <QIcon>
#include <QUrl>
#include <QWebEngineSettings>
#include <QWebEngineView>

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

EventMapWindow::EventMapWindow(QWidget *parent)
    : QWidget(parent, Qt::Window), m_view(new QWebEngineView(this)), m_page(new SilentPage(m_view))
{
    setObjectName(QStringLiteral("MappaEventi"));
    setWindowTitle(QStringLiteral("Mappa eventi - Tremoria"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/tremoria.png")));
    m_view->setPage(m_page);
    // A page of the program's own, with Leaflet from the system's folder, that asks the tile
    // server on line.
    m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    connect(m_page, &QWebEnginePage::loadFinished, this, &EventMapWindow::onLoaded);
    connect(m_page, &SilentPage::consoleMessage, this, [this](const QString &message) {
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
    m_view->setGeometry(rect());
}
