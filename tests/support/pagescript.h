#pragma once

#include "testtime.h"

#include <QDebug>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>

/// Runs `script` in `page` and waits for its value (at most 20 s; an invalid value then).
inline QVariant evaluate(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, scaledMs(20000)))
        qWarning() << "no answer to" << script;
    return result;
}
