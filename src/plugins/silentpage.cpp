#include "plugins/silentpage.h"

#include "plugins/pluginslog.h"

void SilentPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message,
                                          int line, const QString &source)
{
    qCDebug(lcPlugins) << "page:" << source << line << message;
    emit consoleMessage(message);
}
