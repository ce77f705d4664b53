#pragma once

#include "plugins/browserpage.h"

#include <QHash>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;

/// The program's own scheme, "tremoria:", that serves the files of the program's own pages from
/// memory: each page gets a host of its own ("tremoria://page-1/"), which is its origin, and a
/// request is answered only from the files of that host and only when it comes from that
/// origin (or from the program itself).
///
/// The engine learns a scheme's rules only before it starts: registerScheme() runs when the
/// engine's plugin is loaded, before any page or profile is made.
class OwnScheme : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    /// The scheme's name.
    static const QByteArray kName;

    /// Tells the engine the scheme's rules: addresses with a host, as secure as https, subject
    /// to the page's content policy. Call it before the engine's first page or profile.
    static void registerScheme();

    /// The handler of `profile`, installed with the first call and gone with the profile.
    static OwnScheme *of(QWebEngineProfile *profile);

    /// Serves `files` under a host of their own; returns that origin ("tremoria://page-N").
    QUrl add(const BrowserPage::Files &files);
    /// Stops serving the files of `origin`.
    void remove(const QUrl &origin);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    explicit OwnScheme(QObject *parent) : QWebEngineUrlSchemeHandler(parent) {}

    QHash<QString, BrowserPage::Files> m_sites; // by host
    int m_lastSite = 0;
};
