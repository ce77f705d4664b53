#include "plugins/sitepage.h"

#include "plugins/pluginslog.h"

namespace {

int portOf(const QUrl &url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443
                                                                                           : 80);
}

} // namespace

SitePage::SitePage(const QUrl &site, QWebEngineProfile *profile) : SilentPage(profile), m_site(site)
{
}

bool SitePage::isOnSite(const QUrl &url, const QUrl &site)
{
    return !site.host().isEmpty() &&
           url.scheme().compare(site.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(site.host(), Qt::CaseInsensitive) == 0 && portOf(url) == portOf(site);
}

bool SitePage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!isMainFrame || isOnSite(url, m_site))
        return true;
    qCWarning(lcPlugins) << "refused to leave" << m_site.toString() << "for" << url.toString()
                         << "navigation type" << type;
    emit navigationRefused(url);
    return false;
}

QWebEnginePage *SitePage::createWindow(WebWindowType)
{
    qCWarning(lcPlugins) << "refused a new window to a page of" << m_site.toString();
    return nullptr;
}
