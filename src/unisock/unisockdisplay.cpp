#include "unisock/unisockdisplay_p.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

UniSock::ErrorDisplayHook &errorDisplayHook()
{
    static UniSock::ErrorDisplayHook hook;
    return hook;
}

UniSock::ErrorDisplayHook &windowedErrorDisplay()
{
    static UniSock::ErrorDisplayHook display;
    return display;
}

} // namespace

void UniSock::setErrorDisplayHook(ErrorDisplayHook hook)
{
    errorDisplayHook() = std::move(hook);
}

void registerWindowedErrorDisplay(UniSock::ErrorDisplayHook display)
{
    windowedErrorDisplay() = std::move(display);
}

void showSocketError(const QString &description, const QString &source)
{
    if (const auto &hook = errorDisplayHook()) {
        hook(description, source);
        return;
    }
    const QCoreApplication *app = QCoreApplication::instance();
    if (const auto &display = windowedErrorDisplay();
        display && app && app->inherits("QApplication")) {
        display(description, source);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", qPrintable(source), qPrintable(description));
}
