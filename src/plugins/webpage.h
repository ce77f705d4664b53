#pragma once

#include "plugins/browserpage.h"

#include <QObject>
#include <QPointer>

class QWebEngineView;
class SilentPage;

/// A BrowserPage over a SilentPage, shown in a QWebEngineView or hidden. It owns both: they go
/// with it, unless the widget they were shown in has taken them already.
class WebPage : public QObject, public BrowserPage
{
    Q_OBJECT
public:
    /// Takes `page`, shown in `view` (null: hidden).
    WebPage(SilentPage *page, QWebEngineView *view);
    ~WebPage() override;

    QWidget *view() const override;
    QObject *enginePage() const override;
    void load(const QUrl &url) override;
    void setHtml(const QString &html, const QUrl &baseUrl) override;
    void runJavaScript(const QString &script, const ResultHandler &done) override;

private:
    QPointer<SilentPage> m_page;
    QPointer<QWebEngineView> m_view;
};
