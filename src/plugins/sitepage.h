#pragma once

#include "plugins/silentpage.h"

#include <QUrl>

/// A SilentPage that stays on one site. Its main frame goes only to addresses with the site's
/// scheme, host and port: a navigation elsewhere (another host, another port, a local file, a
/// data address) is refused, logged and signalled. It opens no windows.
class SitePage : public SilentPage
{
    Q_OBJECT
public:
    /// A page of `profile` kept to the site of `site`.
    SitePage(const QUrl &site, QWebEngineProfile *profile);

signals:
    /// The main frame was kept from going to `url`, off the site. It comes while the engine
    /// asks, before any load it may report for the same navigation.
    void navigationRefused(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    QUrl m_site;
};
