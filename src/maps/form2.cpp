#include "form2.h"

#include "silentpage.h"

#include <QIcon>
#include <QUrl>
#include <QWebEngineView>

Form2::Form2(QWidget *parent) : QWidget(parent, Qt::Window), WebBrowser1(new QWebEngineView(this))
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

void Form2::showPage(const QString &path)
{
    show();
    raise();
    WebBrowser1->load(QUrl::fromLocalFile(path));
}

void Form2::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    WebBrowser1->setGeometry(rect());
}
