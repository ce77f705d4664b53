#include "maps/eventmapdata.h"
#include "maps/eventmapwindow.h"
#include "pagescript.h"
#include "plugins/pluginloader.h"
#include "testtime.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

/// The network cut: every request that leaves this machine's files is refused and counted.
class NetworkCut : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (info.requestUrl().isLocalFile() ||
            info.requestUrl().scheme() == QLatin1String("data") ||
            info.requestUrl().scheme() == QLatin1String("qrc"))
            return;
        ++refused;
        info.block(true);
    }
    int refused = 0;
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
    const QList<ReplyEvent> listed{
        {"1", line("1", "2026-12-13T11:30:00", "4.1", "Ora")},
        {"2", line("2", "2026-12-13T02:00:00", "2.0", "Oggi")},
        {"3", line("3", "2026-12-10T02:00:00", "--", "Settimana")},
        {"4", line("4", "2026-11-25T02:00:00", "3.3", "Vecchio")},
        {"5", line("5", "2026-11-26T02:00:00", "2.9", "Vecchio anche")},
    };
    map.setData(eventMapData(listed, MapHome{"Roma", {41.9028, 12.4964}}, kNow, {}));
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
        {{"7", line("7", "2026-12-13T11:30:00", "3.0", hostile)}},
        MapHome{QStringLiteral("<b onmouseover=\"window.ran=2\">Casa</b>"), {42.79, 13.09}}, kNow,
        QStringLiteral("http://webservices.ingv.it")));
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
    map.setData(eventMapData({{"id\"9", line("id\"9", "2026-12-13T11:30:00", "3.0", "Visso")}},
                             std::nullopt, kNow, QStringLiteral("http://webservices.ingv.it")));
    map.show();
    QTRY_VERIFY_WITH_TIMEOUT(map.isReady(), scaledMs(30000));
    QWebEnginePage *page = enginePage(map);
    QSignalSpy clicked(&map, &EventMapWindow::eventClicked);
    QSignalSpy pages(&map, &EventMapWindow::pageRequested);

    // A click on the circle selects its event; the balloon's link asks for the event's page,
    // and a link to anything but a web page is ignored.
    QTRY_VERIFY_WITH_TIMEOUT(
        evaluate(page, "document.querySelectorAll('path.leaflet-interactive').length").toInt() == 1,
        scaledMs(20000));
    evaluate(page, "document.querySelector('path.leaflet-interactive')"
                   ".dispatchEvent(new MouseEvent('click', {bubbles: true}))");
    QTRY_COMPARE_WITH_TIMEOUT(clicked.size(), 1, scaledMs(20000));
    QCOMPARE(clicked.at(0).at(0).toString(), QStringLiteral("id\"9"));
    evaluate(page, "document.querySelector('.leaflet-popup-content a').click()");
    QTRY_COMPARE_WITH_TIMEOUT(pages.size(), 1, scaledMs(20000));
    QCOMPARE(pages.at(0).at(0).toUrl().toString(QUrl::FullyEncoded),
             QStringLiteral("https://terremoti.ingv.it/event/id%229"));
    evaluate(page, "console.log('tremoria:open:file:///etc/passwd')");
    evaluate(page, "console.log('tremoria:open:https://terremoti.ingv.it/event/2')");
    QTRY_COMPARE_WITH_TIMEOUT(pages.size(), 2, scaledMs(20000));
    QCOMPARE(pages.at(1).at(0).toUrl().toString(),
             QStringLiteral("https://terremoti.ingv.it/event/2"));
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
