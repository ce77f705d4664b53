#include "fdsntestserver.h"
#include "maps/eventmapdata.h"
#include "maps/eventmapwindow.h"
#include "pageattacks.h"
#include "pagescript.h"
#include "plugins/pluginloader.h"
#include "readevents.h"
#include "testtime.h"

#include <QApplication>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

/// The network cut: every request that leaves the program's own pages and this machine's files
/// is refused and counted, but for those to the loopback port `open`, where a test listens.
class NetworkCut : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl url = info.requestUrl();
        if (url.isLocalFile() || url.scheme() == QLatin1String("data") ||
            url.scheme() == QLatin1String("tremoria") ||
            (open && url.host() == QLatin1String("127.0.0.1") && url.port() == open))
            return;
        ++refused;
        info.block(true);
    }
    int refused = 0;
    int open = 0;
};

const QDateTime kNow(QDate(2026, 12, 13), QTime(12, 0, 0), Qt::UTC);

QString line(const QString &id, const QString &time, const QString &mag, const QString &place)
{
    return QStringLiteral("%1|%2|42.6775|13.2575|9.2|SURVEY-INGV||||ML|%3|--|%4|earthquake")
        .arg(id, time, mag, place);
}

} // namespace

class TestEventMap : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void showsEveryEventByAgeOffline();
    void placeNamesStayText();
    void clicksAndPageLinksReachTheWindow();
    void bridgeCarriesShownEventsOnly_data();
    void bridgeCarriesShownEventsOnly();
    void feltReportLinkAsksByEventId();
    void feltBridgeCarriesEventsWithQuestionnaire_data();
    void feltBridgeCarriesEventsWithQuestionnaire();
    void pageReachesNothingButItsOwn_data();
    void pageReachesNothingButItsOwn();
    void pageNeverLeavesItself();

private:
    NetworkCut *m_cut = nullptr;
    BrowserEngine *m_engine = nullptr;
};

namespace {

QWebEnginePage *enginePage(const EventMapWindow &map)
{
    return qobject_cast<QWebEnginePage *>(map.page());
}

} // namespace

void TestEventMap::initTestCase()
{
    if (!QFile::exists(EventMapWindow::leafletFolder() + QStringLiteral("/leaflet.js")))
        QFAIL("Leaflet is missing: install libjs-leaflet (scripts/deps)");
    QString error;
    m_engine = loadBrowserEngine(&error);
    QVERIFY2(m_engine, qPrintable(error));
    m_cut = new NetworkCut(this);
    QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(m_cut);
}

void TestEventMap::showsEveryEventByAgeOffline()
{
    // Tiles are asked for as on line (from loopback, never from the tile server itself); the
    // cut refuses them and the outline draws anyway.
    qputenv("TREMORIA_TILES", "http://127.0.0.1:9/{z}/{x}/{y}.png");
    EventMapWindow map(*m_engine);
    const QList<Event> listed = readEvents({
        line("1", "2026-12-13T11:30:00", "4.1", "Ora"),
        line("2", "2026-12-13T02:00:00", "2.0", "Oggi"),
        line("3", "2026-12-10T02:00:00", "--", "Settimana"),
        line("4", "2026-11-25T02:00:00", "3.3", "Vecchio"),
        line("5", "2026-11-26T02:00:00", "2.9", "Vecchio anche"),
    });
    map.setData(eventMapData(listed, NamedPlace{"Roma", {41.9028, 12.4964}}, kNow, {}));
    map.show();
    QSignalSpy ready(&map, &EventMapWindow::ready);
    QVERIFY(ready.wait(scaledMs(30000)) || map.isReady());
    QWebEnginePage *page = enginePage(map);

    // Newest on top: drawn last. The home place is a marker of its own.
    QTRY_COMPARE_WITH_TIMEOUT(
        evaluate(page, "window.tremoria.circleClasses().join(' ')").toString(),
        QStringLiteral("age-vecchio age-vecchio age-settimana age-giorno age-ora"),
        scaledMs(20000));
    QCOMPARE(evaluate(page, "document.querySelectorAll('path.home').length").toInt(), 1);
    QVERIFY(evaluate(page, "window.tremoria.outlinePaths()").toInt() > 20);
    QTRY_VERIFY_WITH_TIMEOUT(m_cut->refused > 0, scaledMs(20000));

    // A refresh replaces the events without reloading the page.
    evaluate(page, "window.kept = 'same page'");
    map.setData(eventMapData(listed.mid(0, 2), std::nullopt, kNow, {}));
    QTRY_COMPARE_WITH_TIMEOUT(
        evaluate(page, "window.tremoria.circleClasses().join(' ')").toString(),
        QStringLiteral("age-giorno age-ora"), scaledMs(20000));
    QCOMPARE(evaluate(page, "window.kept").toString(), QStringLiteral("same page"));
    QCOMPARE(evaluate(page, "document.querySelectorAll('path.home').length").toInt(), 0);
}

void TestEventMap::placeNamesStayText()
{
    qputenv("TREMORIA_TILES", "");
    EventMapWindow map(*m_engine);
    const QString hostile = QStringLiteral("<img src=x onerror=\"window.ran=1\">Norcia");
    map.setData(eventMapData(
        readEvents({line("7", "2026-12-13T11:30:00", "3.0", hostile)}),
        NamedPlace{QStringLiteral("<b onmouseover=\"window.ran=2\">Casa</b>"), {42.79, 13.09}},
        kNow, QStringLiteral("http://webservices.ingv.it")));
    map.centreOn("7");
    map.show();
    QTRY_VERIFY_WITH_TIMEOUT(map.isReady(), scaledMs(30000));
    QWebEnginePage *page = enginePage(map);

    QTRY_COMPARE_WITH_TIMEOUT(
        evaluate(page,
                 "(document.querySelector('.leaflet-popup-content .place') || {}).textContent")
            .toString(),
        hostile, scaledMs(20000));
    QCOMPARE(
        evaluate(page, "document.querySelectorAll('.leaflet-popup-content img').length").toInt(),
        0);
    QCOMPARE(evaluate(page, "typeof window.ran").toString(), QStringLiteral("undefined"));
    const QString balloon =
        evaluate(page, "document.querySelector('.leaflet-popup-content').innerText").toString();
    QVERIFY2(
        balloon.contains(QStringLiteral("Distanza da <b onmouseover=\"window.ran=2\">Casa</b>\t")),
        qPrintable(balloon));

    // The corner credits the events' source and the outline, as their licences ask.
    const QString credits =
        evaluate(page, "document.querySelector('.leaflet-control-attribution').textContent")
            .toString();
    QVERIFY2(credits.contains(QStringLiteral("Eventi: INGV, CC BY 4.0")), qPrintable(credits));
    QVERIFY2(credits.contains(QStringLiteral("Natural Earth")), qPrintable(credits));
}

void TestEventMap::clicksAndPageLinksReachTheWindow()
{
    qputenv("TREMORIA_TILES", "");
    EventMapWindow map(*m_engine);
    map.setData(eventMapData(readEvents({line("id\"9", "2026-12-13T11:30:00", "3.0", "Visso")}),
                             std::nullopt, kNow, QStringLiteral("http://webservices.ingv.it")));
    map.show();
    QTRY_VERIFY_WITH_TIMEOUT(map.isReady(), scaledMs(30000));
    QWebEnginePage *page = enginePage(map);
    QSignalSpy clicked(&map, &EventMapWindow::eventClicked);
    QSignalSpy pages(&map, &EventMapWindow::pageRequested);

    // A click on the circle selects its event; the balloon's link asks for the event's page.
    QTRY_VERIFY_WITH_TIMEOUT(
        evaluate(page, "document.querySelectorAll('path.leaflet-interactive').length").toInt() == 1,
        scaledMs(20000));
    evaluate(page, "document.querySelector('path.leaflet-interactive')"
                   ".dispatchEvent(new MouseEvent('click', {bubbles: true}))");
    QTRY_COMPARE_WITH_TIMEOUT(clicked.size(), 1, scaledMs(20000));
    QCOMPARE(clicked.at(0).at(0).toString(), QStringLiteral("id\"9"));
    evaluate(page, "document.querySelector('.leaflet-popup-content a').click()");
    QTRY_COMPARE_WITH_TIMEOUT(pages.size(), 1, scaledMs(20000));
    QCOMPARE(pages.at(0).at(0).toString(), QStringLiteral("id\"9"));
}

void TestEventMap::bridgeCarriesShownEventsOnly_data()
{
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QStringList>("asked");
    QTest::newRow("an event the map shows") << "tremoria:open:id\"9" << QStringList{"id\"9"};
    QTest::newRow("the address of its page")
        << "tremoria:open:https://terremoti.ingv.it/event/id%229" << QStringList{};
    QTest::newRow("another address") << "tremoria:open:https://example.org/x" << QStringList{};
    QTest::newRow("a local file") << "tremoria:open:file:///etc/passwd" << QStringList{};
    QTest::newRow("a program") << "tremoria:open:/usr/bin/xterm" << QStringList{};
    QTest::newRow("an event the map does not show") << "tremoria:open:id\"10" << QStringList{};
    QTest::newRow("a shown event with more after it")
        << "tremoria:open:id\"9 https://example.org/" << QStringList{};
}

void TestEventMap::bridgeCarriesShownEventsOnly()
{
    // What the page writes to its console asks for the page of an event it shows, by its id;
    // nothing else the page says is asked for.
    QFETCH(QString, mark);
    QFETCH(QStringList, asked);
    qputenv("TREMORIA_TILES", "");
    EventMapWindow map(*m_engine);
    map.setData(eventMapData(readEvents({line("id\"9", "2026-12-13T11:30:00", "3.0", "Visso")}),
                             std::nullopt, kNow, QStringLiteral("https://webservices.ingv.it")));
    map.show();
    QTRY_VERIFY_WITH_TIMEOUT(map.isReady(), scaledMs(30000));
    QWebEnginePage *page = enginePage(map);
    QSignalSpy clicked(&map, &EventMapWindow::eventClicked);
    QSignalSpy pages(&map, &EventMapWindow::pageRequested);

    // The console keeps its order: once the click written after the mark is heard, the mark
    // was too.
    evaluate(page, QStringLiteral("console.log(%1); console.log('tremoria:select:end');")
                       .arg(scriptArgument(mark)));
    QTRY_COMPARE_WITH_TIMEOUT(clicked.size(), 1, scaledMs(20000));
    QStringList heard;
    for (const QList<QVariant> &signal : std::as_const(pages))
        heard.append(signal.at(0).toString());
    QCOMPARE(heard, asked);
}

void TestEventMap::feltReportLinkAsksByEventId()
{
    // The balloon of an event with a questionnaire has "L'hai sentito?", which asks the window
    // for it by the event's id and leaves the page where it is; an event known by an id that is
    // no number has no questionnaire, and no link.
    qputenv("TREMORIA_TILES", "");
    EventMapWindow map(*m_engine);
    map.setData(eventMapData(readEvents({line("8863681", "2026-12-13T11:30:00", "3.0", "Visso"),
                                         line("id\"9", "2026-12-13T11:00:00", "2.0", "Norcia")}),
                             std::nullopt, kNow, QStringLiteral("https://webservices.ingv.it")));
    map.show();
    QTRY_VERIFY_WITH_TIMEOUT(map.isReady(), scaledMs(30000));
    QWebEnginePage *page = enginePage(map);
    const QUrl home = page->url();
    QSignalSpy felt(&map, &EventMapWindow::feltReportRequested);
    QSignalSpy pages(&map, &EventMapWindow::pageRequested);
    const QString place = QStringLiteral(
        "(document.querySelector('.leaflet-popup-content .place') || {}).textContent");
    const QString links = QStringLiteral(
        "Array.from(document.querySelectorAll('.leaflet-popup-content a'), a => a.textContent)"
        ".join('|')");

    map.select(QStringLiteral("id\"9"));
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(page, place).toString(), QStringLiteral("Norcia"),
                              scaledMs(20000));
    QCOMPARE(evaluate(page, links).toString(), QStringLiteral("Pagina dell'evento"));

    map.select(QStringLiteral("8863681"));
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(page, place).toString(), QStringLiteral("Visso"),
                              scaledMs(20000));
    QCOMPARE(evaluate(page, links).toString(), QStringLiteral("Pagina dell'evento|L'hai sentito?"));
    QCOMPARE(
        evaluate(page, "document.querySelector('.leaflet-popup-content a.felt').href").toString(),
        QStringLiteral("https://www.hsit.it/xml-server.php?item=quest&action=compile&"
                       "event_id=8863681&output=int"));
    evaluate(page, "document.querySelector('.leaflet-popup-content a.felt').click()");
    QTRY_COMPARE_WITH_TIMEOUT(felt.size(), 1, scaledMs(20000));
    QCOMPARE(felt.at(0).at(0).toString(), QStringLiteral("8863681"));
    QCOMPARE(pages.size(), 0);
    QCOMPARE(page->url(), home);
}

void TestEventMap::feltBridgeCarriesEventsWithQuestionnaire_data()
{
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QStringList>("asked");
    QTest::newRow("a shown event with a questionnaire")
        << "tremoria:felt:8863681" << QStringList{"8863681"};
    QTest::newRow("a shown event without one") << "tremoria:felt:id\"9" << QStringList{};
    QTest::newRow("an event the map does not show") << "tremoria:felt:8863682" << QStringList{};
    QTest::newRow("the questionnaire's address")
        << "tremoria:felt:https://www.hsit.it/xml-server.php?item=quest&action=compile&event_id="
           "8863681&output=int"
        << QStringList{};
}

void TestEventMap::feltBridgeCarriesEventsWithQuestionnaire()
{
    // What the page writes asks for the questionnaire of an event it shows with one, by its id;
    // nothing else.
    QFETCH(QString, mark);
    QFETCH(QStringList, asked);
    qputenv("TREMORIA_TILES", "");
    EventMapWindow map(*m_engine);
    map.setData(eventMapData(readEvents({line("8863681", "2026-12-13T11:30:00", "3.0", "Visso"),
                                         line("id\"9", "2026-12-13T11:00:00", "2.0", "Norcia")}),
                             std::nullopt, kNow, QStringLiteral("https://webservices.ingv.it")));
    map.show();
    QTRY_VERIFY_WITH_TIMEOUT(map.isReady(), scaledMs(30000));
    QSignalSpy clicked(&map, &EventMapWindow::eventClicked);
    QSignalSpy felt(&map, &EventMapWindow::feltReportRequested);

    // The console keeps its order: once the click written after the mark is heard, the mark
    // was too.
    evaluate(enginePage(map), QStringLiteral("console.log(%1); console.log('tremoria:select:end');")
                                  .arg(scriptArgument(mark)));
    QTRY_COMPARE_WITH_TIMEOUT(clicked.size(), 1, scaledMs(20000));
    QStringList heard;
    for (const QList<QVariant> &signal : std::as_const(felt))
        heard.append(signal.at(0).toString());
    QCOMPARE(heard, asked);
}

void TestEventMap::pageReachesNothingButItsOwn_data()
{
    pageAttackRows();
}

void TestEventMap::pageReachesNothingButItsOwn()
{
    // A script that got into the page reads no local file and reaches no server but the tile
    // server.
    QFETCH(QString, target);
    QFETCH(QString, script);
    AttackTargets targets;
    QVERIFY(targets.start());
    m_cut->open = targets.stranger.port();
    const auto close = qScopeGuard([this] { m_cut->open = 0; });

    qputenv("TREMORIA_TILES", "http://127.0.0.1:9/{z}/{x}/{y}.png");
    EventMapWindow map(*m_engine);
    map.show();
    QTRY_VERIFY_WITH_TIMEOUT(map.isReady(), scaledMs(30000));
    const QString address = targets.address(target);
    QCOMPARE(attackOutcome(enginePage(map), script, address), QStringLiteral("refused"));
    QCOMPARE(targets.stranger.targets(), QList<QByteArray>{});
}

void TestEventMap::pageNeverLeavesItself()
{
    // The page cannot send itself, nor a link in it, anywhere else.
    FdsnTestServer stranger;
    QVERIFY(stranger.start());
    stranger.enqueueBody("heard");
    m_cut->open = stranger.port();
    const auto close = qScopeGuard([this] { m_cut->open = 0; });
    qputenv("TREMORIA_TILES", "");
    EventMapWindow map(*m_engine);
    map.show();
    QTRY_VERIFY_WITH_TIMEOUT(map.isReady(), scaledMs(30000));
    QWebEnginePage *page = enginePage(map);
    const QUrl home = page->url();
    QCOMPARE(home.scheme(), QStringLiteral("tremoria"));

    for (const QString &leave :
         {QStringLiteral("location.href = %1;"), QStringLiteral("window.open(%1);"),
          QStringLiteral("const a = document.createElement('a'); a.href = %1;"
                         " document.body.appendChild(a); a.click();")}) {
        QSignalSpy loads(page, &QWebEnginePage::loadFinished);
        evaluate(page, leave.arg(scriptArgument(stranger.baseUrl().toString() + "/away")));
        // A navigation refused ends as a failed load; one allowed would end at the stranger.
        if (!leave.startsWith(QLatin1String("window.open")))
            QTRY_VERIFY_WITH_TIMEOUT(!loads.isEmpty(), scaledMs(20000));
        QCOMPARE(page->url(), home);
        QCOMPARE(stranger.targets(), QList<QByteArray>{});
    }
}

int main(int argc, char *argv[])
{
    // As the program does: the browser shares the window system's GL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestEventMap test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_eventmap.moc"
