#include "maps/mapviewer.h"

#include "common/appicon.h"
#include "plugins/browserengine.h"

#include <QIcon>
#include <QUrl>

MapViewer::MapViewer(BrowserEngine &engine, QWidget *parent)
    : QWidget(parent, Qt::Window), WebBrowser1(engine.createView(this, {}))
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Visualizzatore Google Maps"));
    setWindowIcon(appIcon());
    browser()->setObjectName(QStringLiteral("WebBrowser1"));
    resize(616, 472);
}

MapViewer::~MapViewer() = default;

QWidget *MapViewer::browser() const
{
    return WebBrowser1->view();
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
    browser()->setGeometry(rect());
}
