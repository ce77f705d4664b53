#include "plugins/webengineplugin.h"

#include "plugins/lockedpage.h"
#include "plugins/ownscheme.h"
#include "plugins/shownpage.h"
#include "plugins/silentpage.h"
#include "plugins/sitepage.h"
#include "plugins/webpage.h"

#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

void allow(QWebEnginePage *page, BrowserEngine::Permissions permissions)
{
    QWebEngineSettings *settings = page->settings();
    // The engine refuses to play a page's sound unless a person clicked; a button pressed by a
    // script does not count.
    if (permissions & BrowserEngine::SoundWithoutGesture)
        settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
}

} // namespace

WebEnginePlugin::WebEnginePlugin()
{
    OwnScheme::registerScheme();
}

std::unique_ptr<BrowserPage> WebEnginePlugin::createView(QWidget *parent, Permissions permissions)
{
    auto *view = new QWebEngineView(parent);
    auto *page = new LockedPage(view);
    // The program's pages read no local file and open no window; what they reach on line their
    // content policy says.
    QWebEngineSettings *settings = page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    allow(page, permissions);
    view->setPage(page);
    return std::make_unique<ShownPage>(page, view);
}

std::unique_ptr<BrowserPage> WebEnginePlugin::createHiddenPage(Permissions permissions,
                                                               const QUrl &site)
{
    // A profile without a storage name is off the record: cookies, cache and storage live in
    // memory and go with it. It is the page's child: the page is deleted before its profile, as
    // the engine requires.
    auto *profile = new QWebEngineProfile;
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    auto *page = new SitePage(site, profile);
    profile->setParent(page);
    allow(page, permissions);
    // Whatever was allowed, a page of another site reads no files and opens no windows.
    QWebEngineSettings *settings = page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    return std::make_unique<WebPage>(page, nullptr);
}
