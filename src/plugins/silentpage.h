#pragma once

#include <QWebEnginePage>

/// A browser page that never opens dialogs of its own: script alerts, questions and prompts
/// are answered silently, and console messages go to the log and to `consoleMessage`.
class SilentPage : public QWebEnginePage
{
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;

    /// True when `url` has the scheme, host and port of `origin` (a port left out is the
    /// scheme's own), letter case aside; never for an origin without a host.
    static bool sameOrigin(const QUrl &url, const QUrl &origin);

signals:
    void consoleMessage(const QString &message);

protected:
    void javaScriptAlert(const QUrl &, const QString &) override {}
    bool javaScriptConfirm(const QUrl &, const QString &) override { return false; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override
    {
        return false;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int line, const QString &source) override;
};
