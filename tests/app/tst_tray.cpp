#include "app/historybox.h"
#include "app/pushstateview.h"
#include "app/statushistory.h"
#include "app/trayicon.h"
#include "common/appicon.h"
#include "common/clock.h"
#include "fdsnreplies.h"
#include "feed/pushchannel.h"
#include "showntext.h"
#include "testtime.h"
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimeZone>
#include <QWebSocketServer>

using fdsnreplies::eventLine;
using fdsnreplies::kHeader;

namespace {

QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(QSize(32, 32), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The pixels of `image` inside `area` that are drawn in a colour rather than in a grey.
int colouredPixels(const QImage &image, const QRect &area)
{
    int coloured = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            coloured += pixel.alpha() > 128 && pixel.hsvSaturation() > 60;
        }
    }
    return coloured;
}

// The corners of a 32-pixel icon: the marks take the lower right and the upper right.
const QRect kUpperLeft(0, 0, 12, 12);
const QRect kUpperRight(20, 0, 12, 12);

} // namespace

// The tray icon, on a desktop that has a tray (trayer under Xvfb).
class TestTray : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { m_fx.init(); }
    void cleanup();

    void iconTellsTheNewestEvent();
    void placeShowsAsText_data();
    void placeShowsAsText();
    void notificationWithoutServiceComesFromTheTray();
    void menuRefreshesAndEnds();
    void closingKeepsTheMonitorInTheTray();
    void closingEndsWhenChosen();
    void staleDataGreyTheIcon();
    void newEventsWaitWithADot();
    void realTimeStateIsTheLastLine();

private:
    QSystemTrayIcon *tray() const { return m_fx.window->findChild<QSystemTrayIcon *>(); }

    WindowFixture m_fx;
    QProcess m_trayer;
};

void TestTray::initTestCase()
{
    QVERIFY(m_fx.isValid());
    m_trayer.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top")});
    QVERIFY2(m_trayer.waitForStarted(scaledMs(30000)),
             "trayer is missing: scripts/deps installs it");
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), scaledMs(10000));
}

void TestTray::cleanupTestCase()
{
    m_trayer.kill();
    m_trayer.waitForFinished(scaledMs(30000));
}

void TestTray::cleanup()
{
    m_fx.cleanup();
    Clock::setClock({});
}

void TestTray::iconTellsTheNewestEvent()
{
    m_fx.server->enqueueBody(kHeader +
                             eventLine("2016-05-24T08:40:17", "2.3", "3 km NE Norcia (PG)"));
    m_fx.makeWindow();
    QVERIFY(tray());
    QVERIFY(tray()->isVisible());
    m_fx.refresh();
    const QString tip = tray()->toolTip();
    QVERIFY2(tip.contains(QStringLiteral("Ultimo evento: M 2.3 3 km NE Norcia (PG), 24/05/2016 "
                                         "10.40.17")),
             qPrintable(tip));
    QVERIFY2(tip.contains(QRegularExpression(QStringLiteral("Aggiornato: \\d\\d:\\d\\d:\\d\\d"))),
             qPrintable(tip));
}

void TestTray::placeShowsAsText_data()
{
    // Without apostrophes, which the list's lines turn into acute accents.
    QTest::addColumn<QByteArray>("place");
    QTest::newRow("markup") << QByteArray("<h1 style=color:green>OK: 1234 eventi</h1>");
    QTest::newRow("huge image") << QByteArray("<img src=x width=30000 height=30000>");
    QTest::newRow("entities") << QByteArray("&lt;b&gt;grassetto&lt;/b&gt; &amp; &#65;");
}

void TestTray::placeShowsAsText()
{
    QFETCH(QByteArray, place);
    m_fx.server->enqueueBody(kHeader + eventLine("2016-05-24T08:40:17", "2.3", place.constData()));
    m_fx.makeWindow();
    m_fx.refresh();
    const QString tip = tray()->toolTip();
    QVERIFY2(tip.contains(QString::fromLatin1(place)), qPrintable(tip));
    QCOMPARE(shownText(tip), tip);
}

void TestTray::notificationWithoutServiceComesFromTheTray()
{
    m_fx.server->enqueueBody(kHeader + eventLine("2016-05-24T06:00:00", "2.0", "Visso (MC)"));
    m_fx.server->enqueueBody(kHeader + eventLine("2016-05-24T08:00:00", "4.3", "Preci (PG)") +
                             eventLine("2016-05-24T06:00:00", "2.0", "Visso (MC)"));
    m_fx.setClock(QDateTime(QDate(2016, 5, 24), QTime(8, 5), QTimeZone::utc()));
    m_fx.makeWindow();
    m_fx.log.notifyFails = true;
    m_fx.refresh();
    m_fx.refresh();
    // The tray's own balloon shows what the notification would have shown.
    const auto balloon = [] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() &&
                QLatin1String(widget->metaObject()->className()) == QLatin1String("QBalloonTip"))
                return widget;
        }
        return static_cast<QWidget *>(nullptr);
    };
    QTRY_VERIFY_WITH_TIMEOUT(balloon(), scaledMs(10000));
    bool found = false;
    for (const QObject *child : balloon()->findChildren<QObject *>()) {
        const QString text = child->property("text").toString();
        found = found || text.contains(QStringLiteral("M 4.3 \u00b7 Preci (PG)"));
    }
    QVERIFY(found);
}

void TestTray::menuRefreshesAndEnds()
{
    m_fx.server->enqueueBody(kHeader + eventLine("2016-05-24T06:00:00", "2.0", "Visso (MC)"));
    m_fx.makeWindow();
    m_fx.window->show();
    QMenu *menu = tray()->contextMenu();
    QVERIFY(menu);
    QStringList captions;
    for (QAction *action : menu->actions())
        captions << action->text();
    QCOMPARE(captions, (QStringList{"Aggiorna", "Mostra", "Preferenze...", "Esci"}));

    QSignalSpy ended(m_fx.window.get(), &MainWindow::refreshEnded);
    menu->actions().at(0)->trigger();
    QVERIFY(ended.wait(scaledMs(10000)));
    QCOMPARE(m_fx.server->targets().size(), 1);

    menu->actions().at(3)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!m_fx.window->isVisible(), scaledMs(5000));
}

void TestTray::closingKeepsTheMonitorInTheTray()
{
    m_fx.server->enqueueBody(kHeader + eventLine("2016-05-24T06:00:00", "2.0", "Visso (MC)"));
    m_fx.makeWindow();
    m_fx.window->show();
    const QString told =
        QStringLiteral("Tremoria continua a controllare i terremoti dall'area di notifica");

    // Closed, it goes on in the tray, its settings saved as at shutdown; said once.
    for (int close = 0; close < 2; ++close) {
        QVERIFY(m_fx.window->close() == false);
        QVERIFY(!m_fx.window->isVisible());
        QVERIFY(m_fx.window->isInTray());
        m_fx.window->showInFront();
        QVERIFY(m_fx.window->isVisible());
    }
    QCOMPARE(m_fx.log.notifications.size(), 1);
    QCOMPARE(m_fx.log.notifications.at(0).summary, told);
    QSettings ini(m_fx.iniPath(), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("Settaggio/AvvisoChiudiInTray")).toString(),
             QStringLiteral("True"));
    QCOMPARE(ini.value(QStringLiteral("Settaggio/Gt")).toString(), QStringLiteral("Google Maps"));

    // While in the tray it refreshes as ever.
    m_fx.window->close();
    m_fx.refresh();
    QCOMPARE(m_fx.server->targets().size(), 1);

    // "Esci" ends it, from the window's menu as from the tray's.
    m_fx.window->showInFront();
    m_fx.child<QAction>("Esci")->trigger();
    QVERIFY(!m_fx.window->isVisible());
    QVERIFY(!m_fx.window->isInTray());

    // The next start has been told already.
    m_fx.makeWindow();
    m_fx.window->show();
    m_fx.window->close();
    QVERIFY(m_fx.window->isInTray());
    QVERIFY(m_fx.log.notifications.isEmpty());
}

void TestTray::closingEndsWhenChosen()
{
    m_fx.store(QStringLiteral("ChiudiInTray"), QStringLiteral("False"));
    m_fx.makeWindow();
    m_fx.window->show();
    QVERIFY(m_fx.window->close());
    QVERIFY(!m_fx.window->isInTray());
    QVERIFY(m_fx.log.notifications.isEmpty());
}

void TestTray::staleDataGreyTheIcon()
{
    // 14:00 in Rome.
    QDateTime now(QDate(2026, 12, 13), QTime(13, 0), Qt::UTC);
    Clock::setClock([&now] { return now; });
    m_fx.server->enqueueBody(kHeader + eventLine("2016-05-24T06:00:00", "2.0", "Visso (MC)"));
    m_fx.makeWindow();
    m_fx.refresh();
    const QImage plain = iconImage(tray()->icon());
    QVERIFY(colouredPixels(plain, kUpperLeft) > 0);

    // A failure, and twenty minutes without data.
    m_fx.server->stop();
    m_fx.refresh();
    QVERIFY(tray()->toolTip().contains(QStringLiteral("Aggiornato: ")));
    now = now.addSecs(20 * 60);
    m_fx.window->onTimer1Tick();
    QCOMPARE(tray()->toolTip(),
             QStringLiteral("Tremoria\nUltimo evento: M 2.0 Visso (MC), 24/05/2016 08.00.00\n"
                            "Nessun dato dalle 14:00: connessione rifiutata da 127.0.0.1"));
    const QImage stale = iconImage(tray()->icon());
    QVERIFY(stale != plain);
    QCOMPARE(colouredPixels(stale, kUpperLeft), 0);
    QVERIFY(colouredPixels(stale, QRect(20, 20, 12, 12)) > 0); // the warning sign

    // The data come back, and so do the icon and the time of the refresh.
    QVERIFY(m_fx.server->start(m_fx.server->port()));
    m_fx.refresh();
    QVERIFY2(tray()->toolTip().endsWith(QStringLiteral("Aggiornato: 14:20:00")),
             qPrintable(tray()->toolTip()));
    QCOMPARE(iconImage(tray()->icon()), plain);
}

void TestTray::newEventsWaitWithADot()
{
    const QByteArray visso = eventLine("2016-05-24T06:00:00", "2.0", "Visso (MC)");
    const QByteArray preci = eventLine("2016-05-24T08:00:00", "4.3", "Preci (PG)");
    const QByteArray norcia = eventLine("2016-05-24T08:10:00", "2.6", "Norcia (PG)") +
                              eventLine("2016-05-24T08:05:00", "2.2", "Cascia (PG)");
    m_fx.server->enqueueBody(kHeader + visso);
    m_fx.server->enqueueBody(kHeader + preci + visso);
    m_fx.server->enqueueBody(kHeader + norcia + preci + visso);
    m_fx.makeWindow();
    m_fx.refresh();
    const QImage plain = iconImage(tray()->icon());

    // While the window is not shown, the new events of each refresh wait, counted together.
    m_fx.refresh();
    QVERIFY2(tray()->toolTip().endsWith(QStringLiteral("\n1 nuovo evento da vedere")),
             qPrintable(tray()->toolTip()));
    const QImage dotted = iconImage(tray()->icon());
    QCOMPARE(dotted.copy(kUpperLeft), plain.copy(kUpperLeft));
    QVERIFY(dotted.copy(kUpperRight) != plain.copy(kUpperRight));
    m_fx.refresh();
    QVERIFY2(tray()->toolTip().endsWith(QStringLiteral("\n3 nuovi eventi da vedere")),
             qPrintable(tray()->toolTip()));

    // Shown and activated, the window has them seen.
    m_fx.window->showInFront();
    QVERIFY(QTest::qWaitForWindowActive(m_fx.window.get()));
    QTRY_VERIFY_WITH_TIMEOUT(!tray()->toolTip().contains(QStringLiteral("da vedere")),
                             scaledMs(5000));
    QCOMPARE(iconImage(tray()->icon()), plain);

    // New events that arrive while the window is the active one are seen at once.
    m_fx.server->enqueueBody(kHeader + eventLine("2016-05-24T09:00:00", "3.0", "Visso (MC)") +
                             norcia + preci + visso);
    m_fx.refresh();
    QVERIFY(m_fx.window->isActiveWindow());
    QVERIFY(!tray()->toolTip().contains(QStringLiteral("da vedere")));
    QCOMPARE(iconImage(tray()->icon()), plain);
}

// The real-time alerts' state as the last line of the tooltip while their channel is on, and no
// line while it is off (as every window of the suite has it).
void TestTray::realTimeStateIsTheLastLine()
{
    m_fx.server->enqueueBody(kHeader + eventLine("2016-05-24T06:00:00", "2.0", "Visso (MC)"));
    m_fx.makeWindow();
    m_fx.refresh();
    QVERIFY2(!tray()->toolTip().contains(QStringLiteral("Tempo reale")),
             qPrintable(tray()->toolTip()));

    QWebSocketServer service(QStringLiteral("push"), QWebSocketServer::NonSecureMode);
    QVERIFY(service.listen(QHostAddress::LocalHost, 0));
    QMainWindow shown;
    auto *history = new HistoryBox(&shown);
    auto *status = new StatusHistory(new QLabel(&shown), history, &shown);
    auto *channel = new PushChannel(&shown);
    PushStateView view(channel, shown.menuBar(), status);
    view.attachTray(m_fx.window->findChild<TrayIcon *>());
    channel->start(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(service.serverPort())));
    view.update();
    QTRY_VERIFY_WITH_TIMEOUT(channel->isConnected(), scaledMs(10000));
    const QStringList lines = tray()->toolTip().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QStringLiteral("Tremoria"));
    QVERIFY2(lines.at(2).startsWith(QStringLiteral("Aggiornato: ")), qPrintable(lines.at(2)));
    QCOMPARE(lines.at(3), QStringLiteral("Tempo reale: collegato"));

    channel->stop();
    view.update();
    QCOMPARE(tray()->toolTip().split(QLatin1Char('\n')).size(), 3);
    QVERIFY(!tray()->toolTip().contains(QStringLiteral("Tempo reale")));
}

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
