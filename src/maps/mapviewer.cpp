/*
 * Shows one generated page at a time in a browser made by a BrowserEngine and reports, through
 * mapReady or mapMissing, whether that page's map arrived. showPage numbers the page, counts the
 * load and starts the deadline timer. onLoaded waits for the last pending load to end, then runs
 * kMapCheck tagged with that page number. The page answers on its console, and onConsole accepts
 * only the answer carrying the current number. settle ends the wait once per page, whether it
 * comes from the answer, a failed load or the deadline.
 */
#include "maps/mapviewer.h"

#include "common/appicon.h"
#include "plugins/browserengine.h"

#include <QIcon>
#include <QTimer>

#include <algorithm>

namespace {

// Asks the page loaded as number %1 whether its map came, now or, following the changes of its
// root element, later; the answer comes on the console.
const QString kMapCheck = QStringLiteral(R"((function () {
  var root = document.documentElement;
  function tell(state) { console.log('tremoria:map:%1:' + state); }
  if (!root.hasAttribute('data-map')) { tell('ready'); return; }
  function told() {
    var state = root.getAttribute('data-map');
    if (state !== 'ready' && state !== 'missing') return false;
    tell(state);
    return true;
  }
  if (!told())
    new MutationObserver(function (changes, observer) { if (told()) observer.disconnect(); })
        .observe(root, {attributes: true, attributeFilter: ['data-map']});
})();)");

// Every answer of kMapCheck starts with this, followed by the page number and the state: for page
// 3, "tremoria:map:3:ready" or "tremoria:map:3:missing".
const QLatin1String kAnswer("tremoria:map:");

} // namespace

MapViewer::MapViewer(BrowserEngine &engine, QWidget *parent)
    : QWidget(parent, Qt::Window), WebBrowser1(engine.createView(this, {})),
      m_deadline(new QTimer(this))
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Visualizzatore Google Maps"));
    setWindowIcon(appIcon());
    browser()->setObjectName(QStringLiteral("WebBrowser1"));
    resize(616, 472);
    m_deadline->setObjectName(QStringLiteral("MapDeadline"));
    m_deadline->setSingleShot(true);
    // Single-shot: each showPage restarts it, settle stops it, and a timeout reports the map as
    // missing.
    m_deadline->setInterval(20000);
    connect(m_deadline, &QTimer::timeout, this, [this] { settle(false); });
    WebBrowser1->setLoadHandler([this](bool ok) { onLoaded(ok); });
    WebBrowser1->setConsoleHandler([this](const QString &message) { onConsole(message); });
}

MapViewer::~MapViewer() = default;

QWidget *MapViewer::browser() const
{
    return WebBrowser1->view();
}

void MapViewer::setMapDeadline(int milliseconds)
{
    m_deadline->setInterval(milliseconds);
}

void MapViewer::showPage(const QString &name, const QString &html)
{
    // The page number goes into the check script and its answer, so an answer from a page replaced
    // since then no longer matches.
    ++m_page;
    ++m_loading;
    m_waiting = true;
    // start() restarts a running timer, so the deadline always counts from the newest page.
    m_deadline->start();
    WebBrowser1->showFiles({{name, html.toUtf8()}}, name);
}

void MapViewer::onLoaded(bool ok)
{
    // Every load ends with a call, a load cut short by the next one too: only the last counts.
    m_loading = std::max(0, m_loading - 1);
    // With loads still pending, the page that ended has already been replaced; with m_waiting
    // false, this page is settled, for example by its deadline.
    if (m_loading > 0 || !m_waiting)
        return;
    if (!ok) {
        settle(false);
        return;
    }
    WebBrowser1->runJavaScript(kMapCheck.arg(m_page));
}

void MapViewer::onConsole(const QString &message)
{
    if (!m_waiting || !message.startsWith(kAnswer))
        return;
    // Only the answer about the page last asked for counts.
    const QString prefix = kAnswer + QString::number(m_page) + QLatin1Char(':');
    // Exact match on the current number: after two showPage calls, "tremoria:map:2:ready" settles,
    // while "tremoria:map:1:ready" is ignored.
    if (message == prefix + QLatin1String("ready"))
        settle(true);
    else if (message == prefix + QLatin1String("missing"))
        settle(false);
}

void MapViewer::settle(bool ready)
{
    // Clearing this makes later load ends and console answers return early, so each page is
    // reported at most once.
    m_waiting = false;
    m_deadline->stop();
    if (ready)
        emit mapReady();
    else
        emit mapMissing();
}

void MapViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the browser covering the window's whole inner area.
    browser()->setGeometry(rect());
}
