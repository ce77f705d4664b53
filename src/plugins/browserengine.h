#pragma once

#include "plugins/browserpage.h"

#include <QFlags>
#include <QtPlugin>

#include <memory>

class QUrl;
class QWidget;

/// The browser engine (Qt WebEngine), in a plugin of its own so that the program starts without
/// it: loadBrowserEngine loads the plugin the first time a map or the on-line voice needs a page.
class BrowserEngine
{
public:
    /// What a page may do beyond what the engine allows any page.
    enum Permission
    {
        /// The page plays sound without a person's click.
        SoundWithoutGesture = 0x2,
    };
    Q_DECLARE_FLAGS(Permissions, Permission)

    virtual ~BrowserEngine() = default;

    /// A page in the engine's default profile, shown in a widget made as a child of `parent`: it
    /// reads no local file, opens no window and shows what `BrowserPage::showFiles` gives it.
    virtual std::unique_ptr<BrowserPage> createView(QWidget *parent, Permissions permissions) = 0;
    /// A page that is never shown, kept to one site: `site`'s scheme, host and port. Its profile
    /// is its own and keeps nothing (no cookies, cache or storage outlive the page); it reads
    /// no local files, opens no windows, and refuses to take its main frame to another site,
    /// which it reports to the load handler as a load that failed.
    virtual std::unique_ptr<BrowserPage> createHiddenPage(Permissions permissions,
                                                          const QUrl &site) = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(BrowserEngine::Permissions)

#define BrowserEngine_iid "org.tremoria.BrowserEngine/1.1"
Q_DECLARE_INTERFACE(BrowserEngine, BrowserEngine_iid)
