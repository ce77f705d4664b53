#include "maps/mapviewer.h"

#include "alerts/silentpage.h"

#include <QIcon>
#include <QUrl>
#include <QWebEngineView>

MapViewer::MapViewer(QWidget *parent)
    : QWidget(parent, Qt::Window), WebBrowser1(new QWebEngineView(this))
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Visualizzatore Google Maps"));
    QIcon icon;
    for (const char *file : {":/icons/tremoria-16.png", ":/icons/tremoria.png"})
        icon.addFile(QLatin1String(file));
    setWindowIcon(icon);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->setPage(new SilentPage(WebBrowser1));
    resize(616, 472);
}

void MapViewer::showPage(const QString &path)
{
    show();
    raise();
    WebBrowser1->load(QUrl::fromLocalFile(path));
}

void MapViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    WebBrowser1->setGeometry(rect());
}
