/*
 * Keeps a LockedPage's main frame on its home origin once a home is set. Subframes, and pages
 * without a home, follow SilentPage's rules.
 */
#include "plugins/lockedpage.h"

#include "plugins/pluginslog.h"

bool LockedPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!isMainFrame || m_home.isEmpty())
        return SilentPage::acceptNavigationRequest(url, type, isMainFrame);
    if (sameOrigin(url, m_home))
        return true;
    qCDebug(lcPlugins) << "navigation refused:" << url;
    return false;
}
