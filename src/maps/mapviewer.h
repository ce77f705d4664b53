#pragma once

#include <QWidget>

class QWebEngineView;

/// The map viewer: a window whose only content is a browser filling its inner area.
class MapViewer : public QWidget
{
    Q_OBJECT
public:
    explicit MapViewer(QWidget *parent = nullptr);

    /// Shows the page at `path` (a local file).
    void showPage(const QString &path);

    QWebEngineView *browser() const { return WebBrowser1; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWebEngineView *WebBrowser1;
};
