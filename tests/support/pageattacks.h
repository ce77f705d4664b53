#pragma once

#include "fdsntestserver.h"
#include "pagescript.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>

/// What a script that got into a page of the program's own tries, as the rows of a data table:
/// `script` holds "%1", the address it tries (`target`: "file", a local file the test wrote;
/// "stranger", a loopback server that must hear nothing). Each script ends by setting
/// `window.outcome` to "read ..." when it got through or to "refused".
inline void pageAttackRows()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("script");
    const QString fetchText = QStringLiteral(
        "fetch('%1').then((r) => r.text()).then((t) => { window.outcome = 'read ' + t; },"
        " () => { window.outcome = 'refused'; });");
    const QString request =
        QStringLiteral("const x = new XMLHttpRequest(); x.open('GET', '%1');"
                       " x.onload = () => { window.outcome = 'read ' + x.responseText; };"
                       " x.onerror = () => { window.outcome = 'refused'; };"
                       " try { x.send(); } catch (e) { window.outcome = 'refused'; }");
    const QString element = QStringLiteral(
        "const e = document.createElement('%2'); e.src = '%1';"
        " e.onload = () => { window.outcome = 'read'; };"
        " e.onerror = () => { window.outcome = 'refused'; }; document.body.appendChild(e);");
    QTest::newRow("fetch of a local file") << "file" << fetchText;
    QTest::newRow("XMLHttpRequest of a local file") << "file" << request;
    QTest::newRow("script element of a local file") << "file" << element.arg("%1", "script");
    QTest::newRow("fetch to another loopback server") << "stranger" << fetchText;
    QTest::newRow("XMLHttpRequest to another loopback server") << "stranger" << request;
    QTest::newRow("image from another loopback server") << "stranger" << element.arg("%1", "img");
    QTest::newRow("script from another loopback server")
        << "stranger" << element.arg("%1", "script");
}

/// What the attacks aim at: a local file holding a secret, and a loopback server that answers
/// "heard" and must hear nothing.
struct AttackTargets
{
    /// Writes the secret and starts the server; false when either fails.
    bool start()
    {
        QFile secret(m_folder.filePath(QStringLiteral("secret.txt")));
        if (!secret.open(QIODevice::WriteOnly) ||
            secret.write("root:x:0:0:root:/root:/bin/bash\n") < 0 || !stranger.start())
            return false;
        stranger.enqueueBody("heard");
        return true;
    }
    /// The address a row's `target` ("file" or "stranger") names.
    QString address(const QString &target) const
    {
        return target == QLatin1String("file")
                   ? QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("secret.txt"))).toString()
                   : stranger.baseUrl().toString() + QStringLiteral("/steal?d=x");
    }

    FdsnTestServer stranger;

private:
    QTemporaryDir m_folder;
};

/// Runs an attack `script` (see pageAttackRows) at `address` in `page` and waits for its
/// outcome: "refused", "read ...", or empty when none came in 20 s.
inline QString attackOutcome(QWebEnginePage *page, const QString &script, const QString &address)
{
    evaluate(page, QStringLiteral("delete window.outcome; { %1 }").arg(script.arg(address)));
    QString outcome;
    const bool came = QTest::qWaitFor(
        [&] {
            outcome = evaluate(page, QStringLiteral("window.outcome || ''")).toString();
            return !outcome.isEmpty();
        },
        scaledMs(20000));
    return came ? outcome : QString();
}
