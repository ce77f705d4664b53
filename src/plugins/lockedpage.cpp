#include "plugins/lockedpage.h"

#include "plugins/pluginslog.h"

bool LockedPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!isMainFrame || m_home.isEmpty())
        return SilentPage::acceptNavigationRequest(url, type, isMainFrame);
    if (url.scheme() == m_home.scheme() && url.host() == m_home.host() &&
        url.port() == m_home.port())
        return true;
    qCDebug(lcPlugins) << "navigation refused:" << url;
    return false;
}
