#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>

class QObject;
class QUrl;
class QWidget;

/// A page of the browser engine, made by a BrowserEngine. It never opens dialogs of its own:
/// script alerts, questions and prompts are answered silently, and what the page writes to its
/// console goes to the log and to the console handler.
class BrowserPage
{
public:
    using LoadHandler = std::function<void(bool ok)>;
    using ConsoleHandler = std::function<void(const QString &message)>;
    using ResultHandler = std::function<void(const QVariant &value)>;
    /// The files of a page of the program's own, by name ("eventmap.html").
    using Files = QHash<QString, QByteArray>;

    /// Takes the page and its widget away.
    virtual ~BrowserPage() = default;

    /// The widget that shows the page, a child of the widget it was made for; null for a hidden
    /// page.
    virtual QWidget *view() const = 0;
    /// The engine's own page object (a QWebEnginePage), for whoever drives the engine directly.
    virtual QObject *enginePage() const = 0;

    /// Loads the page at `url`.
    virtual void load(const QUrl &url) = 0;
    /// Shows `html`; its relative addresses are taken from `baseUrl`.
    virtual void setHtml(const QString &html, const QUrl &baseUrl) = 0;
    /// Shows a page of the program's own: `files` are served to this page alone, under an address
    /// of the program's own scheme that is its origin, and the file `entry` is loaded. The page
    /// reads no local file and never leaves that origin: a navigation of the page elsewhere is
    /// refused. Only a shown page can; a hidden one ignores the call.
    virtual void showFiles(const Files &files, const QString &entry)
    {
        Q_UNUSED(files)
        Q_UNUSED(entry)
    }
    /// Runs `script` in the page and returns at once; `done`, when given, hears its value later.
    virtual void runJavaScript(const QString &script, const ResultHandler &done = {}) = 0;

    /// Called for every completed load, with whether it succeeded. A page kept to one site
    /// also calls it, with false, when it refuses to leave the site.
    void setLoadHandler(LoadHandler handler) { m_loadHandler = std::move(handler); }
    /// Called for every message the page writes to its console.
    void setConsoleHandler(ConsoleHandler handler) { m_consoleHandler = std::move(handler); }

protected:
    void reportLoad(bool ok)
    {
        if (m_loadHandler)
            m_loadHandler(ok);
    }
    void reportConsole(const QString &message)
    {
        if (m_consoleHandler)
            m_consoleHandler(message);
    }

private:
    LoadHandler m_loadHandler;
    ConsoleHandler m_consoleHandler;
};
