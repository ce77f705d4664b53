/*
 * Serves the program's own page files from memory under the own scheme. registerScheme declares
 * the scheme once, and of gives each profile a single handler. add gives every file set a fresh
 * host, and requestStarted answers a request only from that host's files.
 */
#include "plugins/ownscheme.h"

#include "plugins/pluginslog.h"

#include <QBuffer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

const QByteArray OwnScheme::kName = QByteArrayLiteral("tremoria");

namespace {

// Picks the type from the text after the last dot, lowercased: "Map.HTML" gives "html" and so
// text/html. A name without a dot is its own extension and falls to application/octet-stream.
QByteArray contentType(const QString &name)
{
    const QString extension = name.section(QLatin1Char('.'), -1).toLower();
    if (extension == QLatin1String("html") || extension == QLatin1String("htm"))
        return QByteArrayLiteral("text/html;charset=utf-8");
    if (extension == QLatin1String("js"))
        return QByteArrayLiteral("text/javascript;charset=utf-8");
    if (extension == QLatin1String("css"))
        return QByteArrayLiteral("text/css;charset=utf-8");
    if (extension == QLatin1String("png"))
        return QByteArrayLiteral("image/png");
    return QByteArrayLiteral("application/octet-stream");
}

} // namespace

void OwnScheme::registerScheme()
{
    // An unknown name returns a scheme whose name differs, so repeated calls register nothing
    // twice.
    if (QWebEngineUrlScheme::schemeByName(kName).name() == kName)
        return;
    QWebEngineUrlScheme scheme(kName);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Not a local scheme: the engine's rules for local files (which may read one another)
    // never apply to these pages.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

OwnScheme *OwnScheme::of(QWebEngineProfile *profile)
{
    // Any handler found for the name was installed by this function, so the cast recovers the
    // writable object.
    if (const auto *installed = qobject_cast<const OwnScheme *>(profile->urlSchemeHandler(kName)))
        return const_cast<OwnScheme *>(installed);
    auto *handler = new OwnScheme(profile);
    profile->installUrlSchemeHandler(kName, handler);
    return handler;
}

QUrl OwnScheme::add(const BrowserPage::Files &files)
{
    // The counter grows before use, so the first host is "page-1". A host is never reused by one
    // handler, so a removed origin cannot reach newer files.
    const QString host = QStringLiteral("page-%1").arg(++m_lastSite);
    m_sites.insert(host, files);
    QUrl origin;
    origin.setScheme(QString::fromLatin1(kName));
    origin.setHost(host);
    return origin;
}

void OwnScheme::remove(const QUrl &origin)
{
    // Removing a host that is not served does nothing.
    m_sites.remove(origin.host());
}

void OwnScheme::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    const auto site = m_sites.constFind(url.host());
    // An unknown or already removed host.
    if (site == m_sites.cend()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The program's own load has no initiator; anything a page asks for must come from the
    // page of that host.
    const QUrl initiator = job->initiator();
    // Only GET is served. A request with an initiator must come from the same scheme and host;
    // another page of the scheme is refused.
    if (job->requestMethod() != "GET" ||
        (!initiator.isEmpty() &&
         (initiator.scheme() != url.scheme() || initiator.host() != url.host()))) {
        qCDebug(lcPlugins) << "refused" << url << "asked by" << initiator;
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // Drops the leading slash: "/eventmap.html" looks up "eventmap.html". Deeper paths keep their
    // inner slashes and must match a whole key.
    const QString name = url.path().mid(1);
    const auto file = site->constFind(name);
    if (file == site->cend()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The buffer is the job's child, so it is deleted with the job.
    auto *content = new QBuffer(job);
    content->setData(*file);
    content->open(QIODevice::ReadOnly);
    job->reply(contentType(name), content);
}
