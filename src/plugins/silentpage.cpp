/*
 * Sends page console output to the log and to the consoleMessage signal. It also compares URLs by
 * origin for the pages that keep to one site.
 */
#include "plugins/silentpage.h"

#include "plugins/pluginslog.h"

void SilentPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message,
                                          int line, const QString &source)
{
    qCDebug(lcPlugins) << "page:" << source << line << message;
    emit consoleMessage(message);
}

namespace {

int portOf(const QUrl &url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443
                                                                                           : 80);
}

} // namespace

bool SilentPage::sameOrigin(const QUrl &url, const QUrl &origin)
{
    // An origin without a host matches nothing, so an empty or hostless home never lets a URL
    // through.
    return !origin.host().isEmpty() &&
           url.scheme().compare(origin.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(origin.host(), Qt::CaseInsensitive) == 0 &&
           portOf(url) == portOf(origin);
}
