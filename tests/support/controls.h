#pragma once

#include <QObject>
#include <QString>

#include <cstdlib>

/// The control named `name` inside `window`; a test cannot go on without it.
template <typename T> T *control(const QObject *window, const char *name)
{
    T *found = window->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}
