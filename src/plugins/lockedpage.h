#pragma once

#include "plugins/silentpage.h"

#include <QUrl>

/// A SilentPage that, once it has a home, never leaves it: its main frame goes only to
/// addresses of the home's origin (scheme, host and port). Frames inside it go where the page's
/// content policy lets them.
class LockedPage : public SilentPage
{
    Q_OBJECT
public:
    using SilentPage::SilentPage;

    /// The origin the page keeps to from now on.
    void setHome(const QUrl &origin) { m_home = origin; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    QUrl m_home;
};
