#include "plugins/webpage.h"

#include "plugins/silentpage.h"
#include "plugins/sitepage.h"

#include <QWebEngineView>

WebPage::WebPage(SilentPage *page, QWebEngineView *view) : m_page(page), m_view(view)
{
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) { reportLoad(ok); });
    connect(page, &SilentPage::consoleMessage, this,
            [this](const QString &message) { reportConsole(message); });
    if (auto *site = qobject_cast<SitePage *>(page))
        connect(site, &SitePage::navigationRefused, this, [this] { reportLoad(false); });
}

WebPage::~WebPage()
{
    // Whoever held the page is going: nothing the engine reports while it ends reaches them. A
    // shown page belongs to its view; a hidden one takes its profile with it.
    if (m_page)
        disconnect(m_page, nullptr, this, nullptr);
    if (m_view)
        delete m_view;
    else
        delete m_page;
}

QWidget *WebPage::view() const
{
    return m_view;
}

QObject *WebPage::enginePage() const
{
    return m_page;
}

void WebPage::load(const QUrl &url)
{
    if (m_page)
        m_page->load(url);
}

void WebPage::setHtml(const QString &html, const QUrl &baseUrl)
{
    if (m_page)
        m_page->setHtml(html, baseUrl);
}

void WebPage::runJavaScript(const QString &script, const ResultHandler &done)
{
    if (!m_page)
        return;
    if (done)
        m_page->runJavaScript(script, done);
    else
        m_page->runJavaScript(script);
}
