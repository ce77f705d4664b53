#pragma once

#include <QWidget>

#include <memory>

class BrowserEngine;
class BrowserPage;
class QTimer;

/// The map viewer: a window whose only content is a browser filling its inner area.
///
/// A map page may say on its root element whether its map came: `data-map="ready"` once it
/// has, `data-map="missing"` when it cannot (its map's server cannot be reached), anything else
/// while it waits. The viewer waits for that, following the page's changes, up to the map
/// deadline; a page without the attribute has its map once it has loaded.
class MapViewer : public QWidget
{
    Q_OBJECT
public:
    /// A viewer whose browser comes from `engine`, not shown.
    explicit MapViewer(BrowserEngine &engine, QWidget *parent = nullptr);
    ~MapViewer() override;

    /// Shows `html` as a page of the program's own named `name` (see BrowserPage::showFiles):
    /// `mapReady` follows when its map has come, `mapMissing` when the page cannot be loaded or
    /// its map does not come. A page loaded before and not yet told of is forgotten.
    void showPage(const QString &name, const QString &html);

    /// Milliseconds a page has, from its load, to say whether its map came (20 s by default).
    void setMapDeadline(int milliseconds);

    /// The browser's widget (a QWebEngineView).
    QWidget *browser() const;

signals:
    /// The page last asked for shows its map.
    void mapReady();
    /// The page last asked for could not be loaded, or its map did not come.
    void mapMissing();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onLoaded(bool ok);
    void onConsole(const QString &message);
    void settle(bool ready);

    std::unique_ptr<BrowserPage> WebBrowser1;
    QTimer *m_deadline;
    int m_page = 0;         // the number of the page last asked for
    int m_loading = 0;      // loads asked for and not yet ended
    bool m_waiting = false; // that page has not yet been told of
};
