#pragma once

#include <QWidget>

#include <memory>

class BrowserEngine;
class BrowserPage;

/// The map viewer: a window whose only content is a browser filling its inner area.
class MapViewer : public QWidget
{
    Q_OBJECT
public:
    /// A viewer whose browser comes from `engine`.
    explicit MapViewer(BrowserEngine &engine, QWidget *parent = nullptr);
    ~MapViewer() override;

    /// Shows the page at `path` (a local file).
    void showPage(const QString &path);

    /// The browser's widget (a QWebEngineView).
    QWidget *browser() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::unique_ptr<BrowserPage> WebBrowser1;
};
