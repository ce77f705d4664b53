/*
 * Keeps a SitePage's main frame on its site and refuses every new window, logging each refusal.
 */
#include "plugins/sitepage.h"

#include "plugins/pluginslog.h"

SitePage::SitePage(const QUrl &site, QWebEngineProfile *profile) : SilentPage(profile), m_site(site)
{
}

bool SitePage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // Subframes are not checked here.
    if (!isMainFrame || sameOrigin(url, m_site))
        return true;
    qCWarning(lcPlugins) << "refused to leave" << m_site.toString() << "for" << url.toString()
                         << "navigation type" << type;
    // Emitted before the refusal is returned to the engine.
    emit navigationRefused(url);
    return false;
}

QWebEnginePage *SitePage::createWindow(WebWindowType)
{
    qCWarning(lcPlugins) << "refused a new window to a page of" << m_site.toString();
    // Returning null tells the engine that no window is made.
    return nullptr;
}
