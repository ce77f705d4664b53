#include "fdsnreplies.h"
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimeZone>

using fdsnreplies::eventLine;
using fdsnreplies::kHeader;

// The tray icon, on a desktop that has a tray (trayer under Xvfb).
class TestTray : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init() { m_fx.init(); }
    void cleanup() { m_fx.cleanup(); }

    void iconTellsTheNewestEvent();
    void notificationWithoutServiceComesFromTheTray();
    void menuRefreshesAndEnds();

private:
    QSystemTrayIcon *tray() const { return m_fx.window->findChild<QSystemTrayIcon *>(); }

    WindowFixture m_fx;
    QProcess m_trayer;
};

void TestTray::initTestCase()
{
    QVERIFY(m_fx.isValid());
    m_trayer.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top")});
    QVERIFY2(m_trayer.waitForStarted(), "trayer is missing: scripts/deps installs it");
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
}

void TestTray::cleanupTestCase()
{
    m_trayer.kill();
    m_trayer.waitForFinished();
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
    QTRY_VERIFY_WITH_TIMEOUT(balloon(), 10000);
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
    QVERIFY(ended.wait(10000));
    QCOMPARE(m_fx.server->targets().size(), 1);

    menu->actions().at(3)->trigger();
    QTRY_VERIFY(!m_fx.window->isVisible());
}

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
