#pragma once

#include <QJsonObject>
#include <QSet>
#include <QWidget>

#include <memory>

class BrowserEngine;
class BrowserPage;

/// "Mappa eventi": every event of the last reply on a Leaflet map (Leaflet from the system,
/// OpenStreetMap tiles when on line, the Mediterranean outline shipped with the program always).
/// The data reaches the page as JSON, never as page text; it is updated without reloading.
/// The page and Leaflet are served by the browser engine under an address of the program's own,
/// with a content policy that lets them reach the tile server's images and nothing else; the
/// page tells the window of an event by its id only.
class EventMapWindow : public QWidget
{
    Q_OBJECT
public:
    /// The folder Leaflet is installed in (Debian's libjs-leaflet).
    static QString leafletFolder();
    /// The address of the map tiles, OpenStreetMap's unless TREMORIA_TILES sets another (empty:
    /// no tiles, only the outline).
    static QString tileAddress();

    /// A map whose browser comes from `engine`.
    explicit EventMapWindow(BrowserEngine &engine, QWidget *parent = nullptr);
    ~EventMapWindow() override;

    /// Shows `data` (see eventMapData): the events and home.
    void setData(const QJsonObject &data);
    /// Centres the map on the event `id` and opens its balloon.
    void centreOn(const QString &id);
    /// Opens the balloon of the event `id`, moving the map only as far as it needs.
    void select(const QString &id);

    /// The browser's widget (a QWebEngineView).
    QWidget *browser() const;
    /// The browser's page (a QWebEnginePage).
    QObject *page() const;
    /// True once the page and its outline are ready.
    bool isReady() const { return m_ready; }

signals:
    /// The user clicked the circle of the event `id`.
    void eventClicked(const QString &id);
    /// The user asked for the page of the event `id`, one the map shows, from its balloon.
    void pageRequested(const QString &id);
    /// The user asked for the felt-report questionnaire of the event `id`, one the map shows
    /// with its questionnaire, from its balloon ("L'hai sentito?").
    void feltReportRequested(const QString &id);
    /// The page is ready and shows the data given so far.
    void ready();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onLoaded(bool ok);
    void onConsole(const QString &message);
    void run(const QString &script);

    std::unique_ptr<BrowserPage> m_page;
    bool m_ready = false;
    QStringList m_waiting;   // scripts given before the page was ready
    QSet<QString> m_ids;     // the events the data shows
    QSet<QString> m_feltIds; // those of them with a felt-report questionnaire
};
