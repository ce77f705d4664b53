#include "alerts/alertdispatcher.h"
#include "app/aboutbox.h"
#include "app/columnheader.h"
#include "app/historybox.h"
#include "app/windowcontrols.h"
#include "controls.h"
#include "fdsnreplies.h"
#include "fdsntestserver.h"
#include "feed/eventline.h"
#include "feed/refreshcycle.h"
#include "settings/settingsstore.h"
#include "settings/twips.h"
#include "showntext.h"
#include "testtime.h"
#include "windowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <memory>

namespace {

using fdsnreplies::eventLine;
using fdsnreplies::kHeader;
using fdsnreplies::threeEvents;

const QString kTimeDash = QStringLiteral(R"(^\d\d:\d\d:\d\d - )");

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controlsAsBuilt_data();
    void controlsAsBuilt();
    void headerBeginsWithThePlace();
    void iconOffersEveryShippedSize();
    void companionMenus_data();
    void companionMenus();

    void firstTickRefreshesAndCountsDown();
    void stopHaltsTheCountdown();
    void countdownShowsEveryDigit_data();
    void countdownShowsEveryDigit();
    void aggiornaWhileStopped();
    void intervalPickedMidCount();
    void intervalThatCannotBeCounted_data();
    void intervalThatCannotBeCounted();
    void historyKeepsTheLastMessages();
    void longIntervalsCountInWholeSeconds_data();
    void longIntervalsCountInWholeSeconds();
    void refreshDueWhileOneWaits();
    void thresholdPickCopiesToText1();

    void fullReplyFillsTheLists();
    void queryAsksForTwentyDays();
    void refusedReplyKeepsTheLists_data();
    void refusedReplyKeepsTheLists();
    void unreadableLineIsSkipped();
    void emptyReplyEmptiesTheLists();
    void filterMatchingNothing();
    void silentServerTimesOutWithoutFreezing();
    void connectionRefused();
    void busyWhileTheServiceIsAsked();
    void enterInTheFilterRefreshes();
    void messageHistory();

    void ordersOfTheList();
    void toggleAfterUnreadableLine();

    void settingsOnFirstRun();
    void settingsRoundTrip();
    void unchangedWindowWritesBackWhatItRead();
    void settingsStopAtUnreadableValue();
    void googleEarthEnablesItsCommands_data();
    void googleEarthEnablesItsCommands();
    void storedGeometryLandsOnTheScreen_data();
    void storedGeometryLandsOnTheScreen();
    void sizeBelowTheLeastIsRefused();
    void geometryKeptWhenNotNormal_data();
    void geometryKeptWhenNotNormal();
    void closeRemovesGeneratedFiles();

    void layoutHoldsWidthAndFillsHeight();
    void layoutWithTinyHeight();
    void headerStandsOverItsColumns();

    void helpWithoutTextViewerAndAbout();
    void countOfFiveDigitsFits();

    void plainIngvMovesToTls();

private:
    template <typename T> T *child(const char *name) { return m_fx.child<T>(name); }
    QStringList rows() const { return m_fx.rows(); }
    QString status() const { return m_fx.status(); }
    void refresh() { m_fx.refresh(); }
    void store(const QString &key, const QString &value) { m_fx.store(key, value); }
    QString iniPath() const { return m_fx.iniPath(); }

    WindowFixture m_fx;
};

void TestMainWindow::initTestCase()
{
    QVERIFY(m_fx.isValid());
}

void TestMainWindow::init()
{
    m_fx.init();
}

void TestMainWindow::cleanup()
{
    m_fx.cleanup();
}

void TestMainWindow::controlsAsBuilt_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");

    const auto row = [](const char *name, const char *property, const QVariant &value) {
        QTest::addRow("%s %s", name, property)
            << QString::fromLatin1(name) << QByteArray(property) << value;
    };
    row("Form1", "windowTitle",
        "Tremoria in Italia (Dalbren - www.dalbren.it) ver. " TREMORIA_VERSION);
    row("Text2", "text", "- - -");
    row("Label1", "text", "- - - -");
    row("Text1", "text", "2.0");
    row("Timer1", "tag", "0");
    row("Timer1", "interval", 1000);
    row("Timer2", "active", false);
    row("Timer3", "active", false);
    row("Combo1", "items",
        QStringList{"0.0", "0.5", "1.0", "1.5", "2.0", "2.5", "3.0", "3.5", "4.0", "4.5", "5.0",
                    "5.5", "6.0", "6.5", "7.0", "7.5", "8.0"});
    // The choosers open on the threshold and the interval in use.
    row("Combo1", "currentText", "2.0");
    row("Combo2", "items", QStringList{"360", "300", "240", "180", "120"});
    row("Combo2", "currentText", "360");
    row("Check3", "checked", false);
    row("Check2", "checked", false);
    row("Check2", "enabled", false);
    row("Check1", "checked", true);
    row("Command1", "text", "Aggiorna");
    row("Combo3", "count", 0);
    row("Label4", "text", columnHeaderCaption());
    row("svg", "title", "Sintesi Vocale");
    row("asvg", "checked", true);
    row("asvg", "visible", true);
    row("psvg", "visible", true);
    row("Gt", "title", "Google Maps");
    row("Ag", "enabled", false);
    row("Sorted", "text", "Normale");
    row("Utilita", "text", "Utilità");
    row("Aiuto", "visible", true);
}

void TestMainWindow::controlsAsBuilt()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);

    m_fx.makeWindow();
    QObject *object = name == QLatin1String("Form1") ? m_fx.window.get()
                                                     : m_fx.window->findChild<QObject *>(name);
    QVERIFY2(object, qPrintable(name));
    QVariant actual = object->property(property.constData());
    if (property == "items") {
        QStringList items;
        auto *combo = qobject_cast<QComboBox *>(object);
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        actual = items;
    }
    QCOMPARE(actual, value);
}

void TestMainWindow::headerBeginsWithThePlace()
{
    m_fx.makeWindow();
    QVERIFY(child<QLabel>("Label4")->text().startsWith(QString(40, QLatin1Char(' ')) +
                                                       QStringLiteral("Località ")));
}

void TestMainWindow::iconOffersEveryShippedSize()
{
    QList<int> shipped;
    const QDir theme(QStringLiteral(TREMORIA_DATA "/icons/hicolor"));
    for (const QString &folder : theme.entryList({QStringLiteral("*x*")}, QDir::Dirs)) {
        QVERIFY2(theme.exists(folder + QStringLiteral("/apps/tremoria.png")), qPrintable(folder));
        shipped << folder.section(QLatin1Char('x'), 0, 0).toInt();
    }
    std::sort(shipped.begin(), shipped.end());
    QCOMPARE(shipped, (QList<int>{16, 22, 24, 32, 48, 64, 128, 256}));

    // No icon theme to be found: the window shows the icon built into the program.
    QTemporaryDir noThemes;
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const auto restore = qScopeGuard([&searchPaths] { QIcon::setThemeSearchPaths(searchPaths); });
    QIcon::setThemeSearchPaths({noThemes.path()});
    m_fx.makeWindow();
    QList<int> offered;
    for (const QSize &size : m_fx.window->windowIcon().availableSizes()) {
        QCOMPARE(size.height(), size.width());
        offered << size.width();
    }
    std::sort(offered.begin(), offered.end());
    QCOMPARE(offered, shipped);
}

void TestMainWindow::companionMenus_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("shown");

    const QStringList none;
    const QStringList sapi5{"AttVoc5", "Config5", "s5"};
    const QStringList sapi4{"AttVoc4", "Config4", "s4"};
    QTest::newRow("none") << none << none;
    QTest::newRow("Parlon5") << QStringList{"Parlon5.exe"} << sapi5;
    QTest::newRow("Parlon4") << QStringList{"Parlon4.exe"} << sapi4;
    QTest::newRow("both speech programs") << QStringList{"Parlon5.exe", "Parlon4.exe"} << sapi5;
    QTest::newRow("Textel") << QStringList{"Textel.exe"} << QStringList{"InSms"};
    QTest::newRow("other case") << QStringList{"TEXTEL.EXE", "parlon4.exe"} << none;
    QTest::newRow("all") << QStringList{"Parlon4.exe", "Textel.exe"}
                         << (sapi4 + QStringList{"InSms"});
}

void TestMainWindow::companionMenus()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, shown);

    const QString folder = m_fx.companionFolder();
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    for (const QString &name : files) {
        QFile file(folder + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    m_fx.makeWindow();
    QCOMPARE(m_fx.window->alerts()->utilityFolder(), folder);
    for (const char *name : {"AttVoc5", "Config5", "s5", "AttVoc4", "Config4", "s4"}) {
        QCOMPARE(child<QAction>(name)->isVisible(), shown.contains(QLatin1String(name)));
    }
    QCOMPARE(child<QMenu>("InSms")->menuAction()->isVisible(), shown.contains("InSms"));
    QDir(folder).removeRecursively();
}

void TestMainWindow::firstTickRefreshesAndCountsDown()
{
    m_fx.server->enqueueBody(threeEvents());
    m_fx.makeWindow();
    QSignalSpy ended(m_fx.window.get(), &MainWindow::refreshEnded);

    m_fx.window->onTimer1Tick();
    QCOMPARE(child<QLineEdit>("Text2")->text(), QStringLiteral("359"));
    QVERIFY(ended.wait(scaledMs(10000)));
    QCOMPARE(m_fx.server->targets().size(), 1);

    m_fx.window->onTimer1Tick();
    QCOMPARE(child<QLineEdit>("Text2")->text(), QStringLiteral("358"));
    QCOMPARE(m_fx.server->targets().size(), 1);
}

void TestMainWindow::stopHaltsTheCountdown()
{
    m_fx.server->enqueueBody(threeEvents());
    m_fx.makeWindow();
    child<QCheckBox>("Check3")->setChecked(true);
    m_fx.window->onTimer1Tick();
    m_fx.window->onTimer1Tick();
    QCOMPARE(child<QLineEdit>("Text2")->text(), QStringLiteral("- - -"));
    QCOMPARE(child<QTimer>("Timer1")->property("tag").toString(), QStringLiteral("0"));
    QVERIFY(!m_fx.window->cycle()->isRefreshing());

    child<QCheckBox>("Check3")->setChecked(false);
    m_fx.window->onTimer1Tick();
    QVERIFY(m_fx.window->cycle()->isRefreshing());
    QCOMPARE(child<QLineEdit>("Text2")->text(), QStringLiteral("359"));
}

void TestMainWindow::countdownShowsEveryDigit_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("shown");
    QTest::newRow("the default") << "360"
                                 << "359";
    QTest::newRow("an hour, the longest") << "3600"
                                          << "3599";
}

void TestMainWindow::countdownShowsEveryDigit()
{
    // The box is narrow: a count of four digits must not lose its first one ("599").
    QFETCH(QString, interval);
    QFETCH(QString, shown);
    m_fx.server->enqueueBody(threeEvents());
    m_fx.store(QStringLiteral("Cdow"), interval);
    m_fx.makeWindow();
    m_fx.window->onTimer1Tick();
    auto *box = child<QLineEdit>("Text2");
    QCOMPARE(box->text(), shown);
    const int room = box->contentsRect().width() - 4;
    QVERIFY2(QFontMetrics(box->font()).horizontalAdvance(shown) <= room,
             qPrintable(QStringLiteral("%1 px of text in %2 px")
                            .arg(QFontMetrics(box->font()).horizontalAdvance(shown))
                            .arg(room)));
}

void TestMainWindow::aggiornaWhileStopped()
{
    m_fx.server->enqueueBody(threeEvents());
    m_fx.makeWindow();
    child<QCheckBox>("Check3")->setChecked(true);
    refresh();
    QCOMPARE(m_fx.server->targets().size(), 1);
    QCOMPARE(child<QTimer>("Timer1")->property("tag").toString(), QStringLiteral("360"));
    QCOMPARE(child<QLineEdit>("Text2")->text(), QStringLiteral("- - -"));
    QCOMPARE(rows().size(), 3);
}

void TestMainWindow::intervalPickedMidCount()
{
    m_fx.server->enqueueBody(threeEvents());
    m_fx.makeWindow();
    auto *timer = child<QTimer>("Timer1");
    timer->setProperty("tag", QStringLiteral("250"));
    auto *combo2 = child<QComboBox>("Combo2");
    combo2->setCurrentIndex(4);
    emit combo2->activated(4);
    QCOMPARE(m_fx.window->cycle()->refreshInterval(), QStringLiteral("120"));

    m_fx.window->onTimer1Tick();
    QCOMPARE(child<QLineEdit>("Text2")->text(), QStringLiteral("119"));
    for (int tick = 0; tick < 119; ++tick)
        m_fx.window->onTimer1Tick();
    QCOMPARE(child<QLineEdit>("Text2")->text(), QStringLiteral("0"));
    QVERIFY(!m_fx.window->cycle()->isRefreshing());
    m_fx.window->onTimer1Tick();
    QVERIFY(m_fx.window->cycle()->isRefreshing());
    QCOMPARE(child<QLineEdit>("Text2")->text(), QStringLiteral("119"));
}

void TestMainWindow::intervalThatCannotBeCounted_data()
{
    QTest::addColumn<QString>("interval");
    QTest::newRow("a word") << "abc";
    QTest::newRow("zero") << "0";
    QTest::newRow("negative") << "-5";
    QTest::newRow("a fraction") << "1.5";
    QTest::newRow("empty") << "";
    // Hours or years without a refresh, with no word of it.
    QTest::newRow("longer than an hour") << "3601";
    QTest::newRow("sixteen digits") << "1000000000000000";
}

void TestMainWindow::intervalThatCannotBeCounted()
{
    QFETCH(QString, interval);
    m_fx.server->enqueueBody(threeEvents());
    m_fx.server->enqueueBody(threeEvents());
    store(QStringLiteral("Cdow"), interval);
    m_fx.makeWindow();

    // Said once, counted with the default.
    const QString said =
        QStringLiteral("Impostazione Cdow non valida: \"%1\", usato il valore predefinito")
            .arg(interval);
    QCOMPARE(status(), said);
    QCOMPARE(m_fx.window->cycle()->refreshInterval(), QStringLiteral("360"));
    QSignalSpy ended(m_fx.window.get(), &MainWindow::refreshEnded);
    m_fx.window->onTimer1Tick();
    QCOMPARE(child<QLineEdit>("Text2")->text(), QStringLiteral("359"));
    QVERIFY(ended.wait(scaledMs(10000)));
    for (int tick = 0; tick < 3; ++tick)
        m_fx.window->onTimer1Tick();
    QCOMPARE(child<QLineEdit>("Text2")->text(), QStringLiteral("356"));
    QCOMPARE(m_fx.history().count(said), 1);

    // And the bad value is not written back.
    m_fx.window->close();
    QCOMPARE(SettingsStore().read(QStringLiteral("Cdow"), QString()), QStringLiteral("360"));
}

void TestMainWindow::historyKeepsTheLastMessages()
{
    m_fx.makeWindow();
    // A countdown that is no number fails every tick, and says so every second.
    child<QTimer>("Timer1")->setProperty("tag", QStringLiteral("abc"));
    const int ticks = HistoryBox::kLength + 100;
    for (int tick = 0; tick < ticks; ++tick) {
        m_fx.window->onTimer1Tick();
        if (tick == 0)
            child<QComboBox>("Combo3")->setItemText(child<QComboBox>("Combo3")->count() - 1,
                                                    QStringLiteral("first"));
    }
    auto *history = child<QComboBox>("Combo3");
    QCOMPARE(history->count(), HistoryBox::kLength);
    QCOMPARE(history->currentIndex(), HistoryBox::kLength - 1);
    QCOMPARE(m_fx.history().constLast(), QStringLiteral("Connessione ancora in esecuzione\""));
    QCOMPARE(history->findText(QStringLiteral("first")), -1);
}

void TestMainWindow::longIntervalsCountInWholeSeconds_data()
{
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QStringList>("shown"); // after the first tick, and after the second

    QTest::newRow("an hour, the longest") << "3600" << QStringList{"3599", "3598"};
    QTest::newRow("twenty minutes") << "1200" << QStringList{"1199", "1198"};
}

void TestMainWindow::longIntervalsCountInWholeSeconds()
{
    QFETCH(QString, interval);
    QFETCH(QStringList, shown);
    m_fx.server->enqueueBody(threeEvents());
    store(QStringLiteral("Cdow"), interval);
    m_fx.makeWindow();
    QSignalSpy ended(m_fx.window.get(), &MainWindow::refreshEnded);
    m_fx.window->onTimer1Tick();
    QCOMPARE(child<QLineEdit>("Text2")->text(), shown.at(0));
    QVERIFY(ended.wait(scaledMs(10000)));
    m_fx.window->onTimer1Tick();
    QCOMPARE(child<QLineEdit>("Text2")->text(), shown.at(1));
    QCOMPARE(child<QTimer>("Timer1")->property("tag").toString(), shown.at(1));
}

void TestMainWindow::refreshDueWhileOneWaits()
{
    // A slow answer, not a failure: after a failure the countdown waits for the sooner try.
    FdsnTestServer::Reply slow{200, "OK", threeEvents()};
    slow.trickleMs = 2;
    m_fx.server->enqueue(slow);
    m_fx.server->enqueueBody(threeEvents());
    m_fx.makeWindow();
    QSignalSpy ended(m_fx.window.get(), &MainWindow::refreshEnded);
    m_fx.window->onTimer1Tick();
    QVERIFY(m_fx.window->cycle()->isRefreshing());

    // The countdown runs out while the service has not answered: the tick says so and the
    // countdown stays at 0, so the refresh is not lost for a whole interval.
    auto *timer = child<QTimer>("Timer1");
    timer->setProperty("tag", QStringLiteral("0"));
    child<QLineEdit>("Text2")->setText(QStringLiteral("0"));
    for (int tick = 0; tick < 2; ++tick) {
        child<QLabel>("Label2_0")->clear();
        m_fx.window->onTimer1Tick();
        QCOMPARE(status(), QStringLiteral("Connessione ancora in esecuzione\""));
        QCOMPARE(timer->property("tag").toString(), QStringLiteral("0"));
        QCOMPARE(child<QLineEdit>("Text2")->text(), QStringLiteral("0"));
    }
    QVERIFY(ended.wait(scaledMs(10000)));
    QCOMPARE(m_fx.server->targets().size(), 1);

    // The first tick after the wait refreshes.
    m_fx.window->onTimer1Tick();
    QVERIFY(m_fx.window->cycle()->isRefreshing());
    QCOMPARE(child<QLineEdit>("Text2")->text(), QStringLiteral("359"));
    QVERIFY(ended.wait(scaledMs(10000)));
    QCOMPARE(m_fx.server->targets().size(), 2);
    QCOMPARE(rows().size(), 3);
}

void TestMainWindow::thresholdPickCopiesToText1()
{
    m_fx.makeWindow();
    auto *combo1 = child<QComboBox>("Combo1");
    emit combo1->activated(7);
    QCOMPARE(child<QLineEdit>("Text1")->text(), QStringLiteral("3.5"));
}

void TestMainWindow::fullReplyFillsTheLists()
{
    m_fx.server->enqueueBody(threeEvents());
    m_fx.makeWindow();
    refresh();

    const QStringList byReply = m_fx.window->cycle()->hiddenList(1);
    QCOMPARE(byReply.size(), 3);
    QCOMPARE(byReply.at(0),
             QStringLiteral("2.3|3 km NE Norcia                       |24/05/2016 10.40.17        "
                            "|ML 2.3          |9.2           |42.6775     |13.2575"));
    QVERIFY(byReply.at(1).startsWith(QStringLiteral("3.1|Costa Calabra")));
    QVERIFY(byReply.at(2).startsWith(QStringLiteral("2.0|Zagarolo ")));
    QCOMPARE(m_fx.window->cycle()->hiddenList(0),
             (QStringList{byReply.at(2), byReply.at(0), byReply.at(1)}));

    const QStringList shown = rows();
    QCOMPARE(shown.size(), 3);
    QCOMPARE(shown.at(0).size(), 113);
    QVERIFY(shown.at(0).startsWith(QStringLiteral("3 km NE Norcia ")));
    QVERIFY(shown.at(2).startsWith(QStringLiteral("Zagarolo ")));
    QCOMPARE(child<QLabel>("Label1")->text(), QStringLiteral("3"));
    QVERIFY(status().contains(QRegularExpression(kTimeDash + QStringLiteral("Dati ricevuti$"))));
    // The stamp has the forms of the event lines, whatever the locale.
    QVERIFY2(child<QLabel>("Label2_1")
                 ->text()
                 .contains(QRegularExpression(R"(^\d\d/\d\d/\d{4} - \d\d:\d\d:\d\d$)")),
             qPrintable(child<QLabel>("Label2_1")->text()));

    // The other order reads the text-ordered list backwards: strongest first.
    child<QAction>("Sorted")->trigger();
    QCOMPARE(child<QAction>("Sorted")->text(), QStringLiteral("Decrescente"));
    QVERIFY(rows().at(0).startsWith(QStringLiteral("Costa Calabra")));
    QVERIFY(rows().at(2).startsWith(QStringLiteral("Zagarolo")));
    child<QAction>("Sorted")->trigger();
    QCOMPARE(rows(), shown);
}

void TestMainWindow::queryAsksForTwentyDays()
{
    m_fx.server->enqueueBody(threeEvents());
    m_fx.makeWindow();
    child<QLineEdit>("Text1")->setText(QStringLiteral("2,5&format=xml"));
    refresh();
    const QString start = QDate::currentDate().addDays(-20).toString(QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(m_fx.server->targets().value(0),
             QStringLiteral("/fdsnws/event/1/query?starttime=%1T00:00:00&format=text"
                            "&minmag=2%2C5%26format%3Dxml")
                 .arg(start)
                 .toLatin1());
}

void TestMainWindow::refusedReplyKeepsTheLists_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");

    QTest::newRow("204") << 204 << QByteArray("No Content") << QByteArray() << "No Content";
    QTest::newRow("400") << 400 << QByteArray("Bad Request") << QByteArray("Error 400")
                         << "Bad Request";
    QTest::newRow("no reason phrase") << 503 << QByteArray() << QByteArray() << "HTTP 503";
    QTest::newRow("no header") << 200 << QByteArray("OK") << QByteArray("<html>maintenance</html>")
                               << "Dati errati";
}

void TestMainWindow::refusedReplyKeepsTheLists()
{
    QFETCH(int, code);
    QFETCH(QByteArray, reason);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);

    m_fx.server->enqueueBody(threeEvents());
    m_fx.server->enqueue({code, reason, body});
    m_fx.makeWindow();
    refresh();
    const QStringList before = rows();
    const QString stamp = child<QLabel>("Label2_1")->text();

    refresh();
    QVERIFY2(status().contains(QRegularExpression(kTimeDash + QRegularExpression::escape(message) +
                                                  QLatin1Char('$'))),
             qPrintable(status()));
    QCOMPARE(rows(), before);
    QCOMPARE(m_fx.window->cycle()->hiddenList(1).size(), 3);
    QCOMPARE(child<QLabel>("Label1")->text(), QStringLiteral("3"));
    QCOMPARE(child<QLabel>("Label2_1")->text(), stamp);
}

void TestMainWindow::unreadableLineIsSkipped()
{
    // One broken line costs that line only: the others are listed, the rows and the hidden
    // lists agree, and the refresh is complete.
    m_fx.server->enqueueBody(threeEvents());
    m_fx.server->enqueueBody(kHeader + eventLine("2016-05-25T01:00:00", "4.0", "Amatrice (RI)") +
                             "2|broken line with few fields\n" +
                             eventLine("2016-05-24T01:00:00", "2.1", "Visso (MC)"));
    m_fx.makeWindow();
    refresh();
    const QString stamp = child<QLabel>("Label2_1")->text();

    refresh();
    const QStringList messages = m_fx.history();
    const qsizetype skipped =
        messages.indexOf(QStringLiteral("Riga 3 della risposta non valida, saltata"));
    QVERIFY2(skipped > 0, qPrintable(messages.join('\n')));
    QCOMPARE(messages.at(skipped - 1), QStringLiteral("Dati ricevuti"));
    QCOMPARE(m_fx.window->cycle()->hiddenList(1).size(), 2);
    QVERIFY(m_fx.window->cycle()->hiddenList(1).at(0).startsWith(QStringLiteral("4.0|Amatrice")));
    QVERIFY(m_fx.window->cycle()->hiddenList(1).at(1).startsWith(QStringLiteral("2.1|Visso")));
    QCOMPARE(child<QLabel>("Label1")->text(), QStringLiteral("2"));
    QCOMPARE(rows().size(), 2);
    QVERIFY(rows().at(1).startsWith(QStringLiteral("Visso")));
    QVERIFY(!child<QLabel>("Label2_1")->text().isEmpty());
    Q_UNUSED(stamp);

    // Each message of the refresh was recorded once; the new events come last.
    QCOMPARE(messages.count(messages.at(skipped)), 1);
    QCOMPARE(messages.constLast(), status());
}

void TestMainWindow::emptyReplyEmptiesTheLists()
{
    m_fx.server->enqueueBody(threeEvents());
    m_fx.server->enqueueBody(kHeader);
    m_fx.makeWindow();
    refresh();
    QCOMPARE(rows().size(), 3);
    refresh();
    QVERIFY(m_fx.window->cycle()->hiddenList(0).isEmpty());
    QVERIFY(m_fx.window->cycle()->hiddenList(1).isEmpty());
    QVERIFY(rows().isEmpty());
    QCOMPARE(child<QLabel>("Label1")->text(), QStringLiteral("0"));
}

void TestMainWindow::filterMatchingNothing()
{
    m_fx.server->enqueueBody(threeEvents());
    m_fx.makeWindow();
    child<QLineEdit>("Text3")->setText(QStringLiteral("Nowhere"));
    refresh();
    QVERIFY(rows().isEmpty());
    QVERIFY(m_fx.window->cycle()->hiddenList(0).isEmpty());
    QCOMPARE(child<QLabel>("Label1")->text(), QStringLiteral("3"));

    child<QLineEdit>("Text3")->setText(QStringLiteral("NORCIA,"));
    refresh();
    QCOMPARE(rows().size(), 1);
}

void TestMainWindow::silentServerTimesOutWithoutFreezing()
{
    m_fx.server->enqueue({200, "OK", {}, true});
    m_fx.makeWindow();
    m_fx.window->cycle()->setRequestTimeout(300);
    QSignalSpy ended(m_fx.window.get(), &MainWindow::refreshEnded);
    child<QPushButton>("Command1")->click();
    QVERIFY(m_fx.window->cycle()->isRefreshing());

    // The window keeps handling events while the request waits.
    bool handled = false;
    QTimer::singleShot(0, this, [&handled] { handled = true; });
    QTRY_VERIFY_WITH_TIMEOUT(handled, scaledMs(5000));
    QCOMPARE(ended.size(), 0);
    // "Aggiorna" meanwhile says that the refresh still waits, and queues nothing.
    child<QLabel>("Label2_0")->clear();
    child<QPushButton>("Command1")->click();
    QCOMPARE(status(), QStringLiteral("Connessione ancora in esecuzione\""));

    QVERIFY(ended.wait(scaledMs(10000)));
    QVERIFY2(status().contains(QStringLiteral("entro 0.3 secondi")), qPrintable(status()));
    QCOMPARE(m_fx.server->targets().size(), 1);
    QVERIFY(!m_fx.window->cycle()->isRefreshing());
}

void TestMainWindow::connectionRefused()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    SettingsStore store;
    store.write(QStringLiteral("ServizioFDSN"), QStringLiteral("http://127.0.0.1:%1").arg(port));
    store.sync();

    m_fx.makeWindow();
    refresh();
    QVERIFY2(status().startsWith(QStringLiteral("Connessione rifiutata")), qPrintable(status()));
    QCOMPARE(child<QLabel>("Label1")->text(), QStringLiteral("- - - -"));
}

void TestMainWindow::busyWhileTheServiceIsAsked()
{
    m_fx.server->enqueue({200, "OK", {}, true});
    m_fx.makeWindow();
    m_fx.window->cycle()->setRequestTimeout(300);
    auto *busy = m_fx.window->findChild<QWidget *>(QStringLiteral("Busy"));
    QVERIFY(busy);
    QVERIFY(busy->isHidden());
    QSignalSpy ended(m_fx.window.get(), &MainWindow::refreshEnded);
    child<QPushButton>("Command1")->click();
    QCOMPARE(status(), QStringLiteral("Aggiornamento in corso..."));
    QVERIFY(!busy->isHidden());
    QVERIFY(ended.wait(scaledMs(10000)));
    QVERIFY(busy->isHidden());
}

void TestMainWindow::enterInTheFilterRefreshes()
{
    m_fx.server->enqueueBody(threeEvents());
    m_fx.makeWindow();
    QSignalSpy ended(m_fx.window.get(), &MainWindow::refreshEnded);
    auto *filter = child<QLineEdit>("Text3");
    filter->setText(QStringLiteral("norcia"));
    QTest::keyClick(filter, Qt::Key_Return);
    QVERIFY(ended.wait(scaledMs(10000)));
    QCOMPARE(m_fx.server->targets().size(), 1);
    QCOMPARE(rows().size(), 1);
}

void TestMainWindow::messageHistory()
{
    m_fx.server->enqueueBody(threeEvents());
    m_fx.server->enqueueBody(threeEvents());
    m_fx.server->enqueue({503, "Service Unavailable", {}});
    m_fx.server->enqueue({503, "Service Unavailable", {}});
    m_fx.server->enqueueBody(threeEvents());
    m_fx.makeWindow();
    auto *history = child<HistoryBox>("Combo3");

    // The first data of the run are news: kept, with their time once.
    refresh();
    QCOMPARE(m_fx.history(), QStringList{QStringLiteral("Dati ricevuti")});
    static const QRegularExpression timed(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d - \\D"));
    QVERIFY2(timed.match(m_fx.historyEntries().constFirst()).hasMatch(),
             qPrintable(m_fx.historyEntries().constFirst()));
    QVERIFY(history->shownText().endsWith(status()));

    // The same data again: the caption says so, the history keeps nothing of it, and the
    // waiting before it is never kept.
    refresh();
    QCOMPARE(m_fx.history().size(), 1);
    QVERIFY(status().endsWith(QStringLiteral(" - Dati ricevuti")));
    QVERIFY(history->shownText().endsWith(status()));
    QCOMPARE(shownText(history->toolTip()), history->shownText());

    // A failure is kept once however often it comes again, and so are the data after it.
    refresh();
    refresh();
    QVERIFY(status().endsWith(QStringLiteral(" - Service Unavailable")));
    QCOMPARE(m_fx.history().count(QStringLiteral("Service Unavailable")), 1);
    refresh();
    const QStringList said = m_fx.history();
    QCOMPARE(said.size(), 3);
    QCOMPARE(said.at(1), QStringLiteral("Service Unavailable"));
    QCOMPARE(said.at(2), QStringLiteral("Dati ricevuti"));
}

void TestMainWindow::ordersOfTheList()
{
    // Events of equal magnitude follow their places, letter case ignored; the descending
    // order reads that text order backwards.
    m_fx.server->enqueueBody(kHeader + eventLine("2016-05-24T10:00:00", "2.3", "Ancona (AN)") +
                             eventLine("2016-05-24T09:00:00", "2.3", "Zagarolo (RM)") +
                             eventLine("2016-05-24T08:00:00", "2.3", "ascoli Satriano (FG)") +
                             eventLine("2016-05-24T07:00:00", "3.0", "Amatrice (RI)"));
    m_fx.makeWindow();
    refresh();
    const auto places = [this] {
        QStringList names;
        for (const QString &row : rows())
            names.append(row.left(37).trimmed());
        return names;
    };
    QCOMPARE(places(), (QStringList{"Ancona", "Zagarolo", "ascoli Satriano", "Amatrice"}));
    child<QAction>("Sorted")->trigger();
    QCOMPARE(places(), (QStringList{"Amatrice", "Zagarolo", "ascoli Satriano", "Ancona"}));
    auto *list = child<QListView>("List1");
    list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::Select);
    child<QAction>("Sorted")->trigger();
    QCOMPARE(child<QAction>("Sorted")->text(), QStringLiteral("Normale"));
    QCOMPARE(places(), (QStringList{"Ancona", "Zagarolo", "ascoli Satriano", "Amatrice"}));
    QVERIFY(!list->selectionModel()->hasSelection());
}

void TestMainWindow::toggleAfterUnreadableLine()
{
    m_fx.server->enqueueBody(threeEvents());
    m_fx.server->enqueueBody(kHeader + eventLine("2016-05-25T01:00:00", "4.0", "Amatrice (RI)") +
                             eventLine("not a time", "2.1", "Visso (MC)"));
    m_fx.makeWindow();
    refresh();
    refresh();
    QCOMPARE(rows().size(), 1);
    // The order switch rebuilds from the same lists the rows came from.
    child<QAction>("Sorted")->trigger();
    QCOMPARE(rows().size(), 1);
    QVERIFY(rows().at(0).startsWith(QStringLiteral("Amatrice")));
}

void TestMainWindow::settingsOnFirstRun()
{
    // Nothing stored but the real-time alerts off, which a test never leaves on.
    QFile::remove(iniPath());
    m_fx.store(QStringLiteral("TempoReale"), QString());
    m_fx.makeWindow();
    QCOMPARE(child<QCheckBox>("Check2")->checkState(), Qt::Unchecked);
    QCOMPARE(child<QCheckBox>("Check1")->checkState(), Qt::Checked);
    QCOMPARE(child<QLineEdit>("Text1")->text(), QStringLiteral("2.0"));
    QCOMPARE(m_fx.window->cycle()->refreshInterval(), QStringLiteral("360"));
    QCOMPARE(m_fx.window->cycle()->service(), QStringLiteral("https://webservices.ingv.it"));
    QVERIFY(!child<QAction>("AttVoc5")->isChecked());
    QVERIFY(!child<QAction>("AttVoc4")->isChecked());
    QVERIFY(!child<QAction>("AttSms")->isChecked());
    QVERIFY(child<QAction>("asvg")->isChecked());
    QCOMPARE(child<QMenu>("Gt")->title(), QStringLiteral("Google Maps"));
    QCOMPARE(m_fx.window->frameGeometry().height(), px(7900));
    // No stored place: centred on the screen (a window wider than it keeps its left edge).
    const QRect screen = m_fx.window->screen()->availableGeometry();
    const QRect frame = m_fx.window->frameGeometry();
    QVERIFY(qAbs(frame.center().y() - screen.center().y()) <= 1);
    QVERIFY(frame.width() > screen.width() ? frame.left() == screen.left()
                                           : qAbs(frame.center().x() - screen.center().x()) <= 1);
    QVERIFY(child<QLabel>("Label2_0")->text().isEmpty());
}

void TestMainWindow::settingsRoundTrip()
{
    store(QStringLiteral("Attsms"), QStringLiteral("False"));
    m_fx.makeWindow();
    child<QCheckBox>("Check2")->setChecked(true);
    child<QCheckBox>("Check1")->setChecked(false);
    child<QLineEdit>("Text1")->setText(QStringLiteral("3.5"));
    emit child<QComboBox>("Combo2")->activated(3);
    child<QAction>("AttVoc4")->setChecked(true);
    child<QAction>("AttSms")->setChecked(true);
    child<QAction>("asvg")->setChecked(false);
    child<QMenu>("Gt")->setTitle(QStringLiteral("Google Earth"));
    m_fx.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_fx.window.get()));
    m_fx.window->resize(m_fx.window->width(), 420);
    m_fx.window->move(100, 120);
    const int outerHeight = m_fx.window->frameGeometry().height();
    m_fx.window->close();
    m_fx.window.reset();

    QFile ini(iniPath());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ini.readAll());
    QVERIFY2(text.contains(QStringLiteral("AttSms=True")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("Attsms")));
    QVERIFY(text.contains(QStringLiteral("X=1800")));
    QVERIFY(text.contains(QStringLiteral("Y=1500")));
    QVERIFY(text.contains(QStringLiteral("Altezza=%1").arg(outerHeight * 15)));
    QVERIFY(text.contains(QStringLiteral("Larghezza=14800")));

    m_fx.makeWindow();
    QCOMPARE(child<QCheckBox>("Check2")->checkState(), Qt::Checked);
    QVERIFY(child<QCheckBox>("Check2")->isEnabled());
    QVERIFY(child<QAction>("Ag")->isEnabled());
    QCOMPARE(child<QCheckBox>("Check1")->checkState(), Qt::Unchecked);
    QCOMPARE(child<QLineEdit>("Text1")->text(), QStringLiteral("3.5"));
    QCOMPARE(m_fx.window->cycle()->refreshInterval(), QStringLiteral("180"));
    QVERIFY(child<QAction>("AttVoc4")->isChecked());
    QVERIFY(child<QAction>("AttSms")->isChecked());
    QVERIFY(!child<QAction>("asvg")->isChecked());
    QCOMPARE(child<QMenu>("Gt")->title(), QStringLiteral("Google Earth"));
    // The stored outer height comes back once the window is framed: no drift from run to run.
    m_fx.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_fx.window.get()));
    QCOMPARE(m_fx.window->pos(), QPoint(100, 120));
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.window->frameGeometry().height(), outerHeight, scaledMs(5000));
}

void TestMainWindow::unchangedWindowWritesBackWhatItRead()
{
    // None of these is a whole number of pixels: rounding them to pixels and back would
    // write 7905, 14805, 1500 and 2505.
    store(QStringLiteral("Altezza"), QStringLiteral("7900"));
    store(QStringLiteral("Larghezza"), QStringLiteral("14800"));
    store(QStringLiteral("X"), QStringLiteral("1507"));
    store(QStringLiteral("Y"), QStringLiteral("2501"));
    m_fx.makeWindow();
    m_fx.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_fx.window.get()));
    m_fx.window->close();

    const SettingsStore settings;
    QCOMPARE(settings.read(QStringLiteral("Altezza"), {}), QStringLiteral("7900"));
    QCOMPARE(settings.read(QStringLiteral("Larghezza"), {}), QStringLiteral("14800"));
    QCOMPARE(settings.read(QStringLiteral("X"), {}), QStringLiteral("1507"));
    QCOMPARE(settings.read(QStringLiteral("Y"), {}), QStringLiteral("2501"));

    // A window that was moved writes where it is now.
    m_fx.makeWindow();
    m_fx.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_fx.window.get()));
    m_fx.window->move(m_fx.window->x() + 10, m_fx.window->y());
    m_fx.window->close();
    QCOMPARE(settings.read(QStringLiteral("Y"), {}), QStringLiteral("2655"));
    QCOMPARE(settings.read(QStringLiteral("X"), {}), QStringLiteral("1507"));
}

void TestMainWindow::settingsStopAtUnreadableValue()
{
    store(QStringLiteral("Soglia"), QStringLiteral("3.0"));
    store(QStringLiteral("Altezza"), QStringLiteral("abc"));
    store(QStringLiteral("X"), QStringLiteral("1500"));
    store(QStringLiteral("google"), QStringLiteral("False"));
    store(QStringLiteral("Gt"), QStringLiteral("Google Earth"));
    m_fx.makeWindow();

    QCOMPARE(status(), QStringLiteral("Impostazione Altezza non valida: \"abc\""));
    QVERIFY(child<QComboBox>("Combo3")->currentText().endsWith(status()));
    QCOMPARE(child<QLineEdit>("Text1")->text(), QStringLiteral("3.0"));
    QCOMPARE(m_fx.window->pos(), QPoint(0, 0));
    QVERIFY(child<QAction>("asvg")->isChecked());
    QCOMPARE(child<QMenu>("Gt")->title(), QStringLiteral("Google Maps"));
    QVERIFY(!child<QAction>("Ag")->isEnabled());
    QVERIFY(!child<QCheckBox>("Check2")->isEnabled());
}

void TestMainWindow::googleEarthEnablesItsCommands_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("Google Earth") << "Google Earth" << true;
    QTest::newRow("Google Maps") << "Google Maps" << false;
    QTest::newRow("other caption") << "google earth" << false;
}

void TestMainWindow::googleEarthEnablesItsCommands()
{
    QFETCH(QString, map);
    QFETCH(bool, enabled);
    store(QStringLiteral("Singolo"), QStringLiteral("1"));
    store(QStringLiteral("Gt"), map);
    m_fx.makeWindow();
    QCOMPARE(child<QMenu>("Gt")->title(), map);
    QVERIFY(child<QCheckBox>("Check2")->isChecked());
    QCOMPARE(child<QCheckBox>("Check2")->isEnabled(), enabled);
    QCOMPARE(child<QAction>("Ag")->isEnabled(), enabled);
}

void TestMainWindow::storedGeometryLandsOnTheScreen_data()
{
    QTest::addColumn<QStringList>("stored"); // Altezza, X, Y
    QTest::addColumn<int>("outerHeight");

    // The test's screen is 1366 x 768.
    QTest::newRow("beyond what an int holds")
        << QStringList{"7900", "32000000000", "-32000000000"} << px(7900);
    QTest::newRow("a place from a 1920x1080 screen")
        << QStringList{"7900", "10500", "13500"} << px(7900);
    QTest::newRow("the title bar above the screen")
        << QStringList{"7900", "-300", "1500"} << px(7900);
    QTest::newRow("taller than the screen") << QStringList{"30000", "1500", "1500"} << 768;
}

void TestMainWindow::storedGeometryLandsOnTheScreen()
{
    QFETCH(QStringList, stored);
    QFETCH(int, outerHeight);
    store(QStringLiteral("Altezza"), stored.at(0));
    store(QStringLiteral("X"), stored.at(1));
    store(QStringLiteral("Y"), stored.at(2));
    store(QStringLiteral("Larghezza"), QStringLiteral("14800"));
    m_fx.makeWindow();
    m_fx.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_fx.window.get()));
    const QRect available = m_fx.window->screen()->availableGeometry();
    // The whole frame, once the window has one, and "Aggiorna" with it.
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.window->frameGeometry().height(), outerHeight, scaledMs(5000));
    const QRect frame = m_fx.window->frameGeometry();
    QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                       .arg(frame.x())
                                                       .arg(frame.y())
                                                       .arg(frame.width())
                                                       .arg(frame.height())));
    auto *refresh = child<QPushButton>("Command1");
    QVERIFY(available.contains(QRect(refresh->mapToGlobal(QPoint(0, 0)), refresh->size())));
    QVERIFY(m_fx.status().isEmpty());
}

void TestMainWindow::sizeBelowTheLeastIsRefused()
{
    // Once written by a window closed as a single pixel: it would show the menu bar alone.
    store(QStringLiteral("Altezza"), QStringLiteral("15"));
    store(QStringLiteral("Larghezza"), QStringLiteral("15"));
    store(QStringLiteral("Gt"), QStringLiteral("Google Earth"));
    m_fx.makeWindow();
    QCOMPARE(status(), QStringLiteral("Impostazione Altezza non valida: \"15\", usato il valore "
                                      "predefinito; Impostazione Larghezza non valida: \"15\", "
                                      "usato il valore predefinito"));
    // The keys after them are read as ever.
    QCOMPARE(child<QMenu>("Gt")->title(), QStringLiteral("Google Earth"));
    m_fx.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_fx.window.get()));
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.window->frameGeometry().height(), px(7900), scaledMs(5000));
    QCOMPARE(m_fx.window->frameGeometry().width(), px(14800));

    // Nor is a size below it written.
    m_fx.window->setMinimumSize(0, 0);
    m_fx.window->resize(1, 1);
    m_fx.window->move(200, 200);
    m_fx.window->close();
    const SettingsStore settings;
    QCOMPARE(settings.read(QStringLiteral("Altezza"), {}), QStringLiteral("15"));
    QCOMPARE(settings.read(QStringLiteral("Y"), QStringLiteral("none")), QStringLiteral("none"));
}

void TestMainWindow::geometryKeptWhenNotNormal_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("minimised") << "minimised";
    QTest::newRow("maximised") << "maximised";
    QTest::newRow("left edge") << "left edge";
    QTest::newRow("top edge") << "top edge";
}

void TestMainWindow::geometryKeptWhenNotNormal()
{
    QFETCH(QString, how);
    store(QStringLiteral("Altezza"), QStringLiteral("6000"));
    store(QStringLiteral("X"), QStringLiteral("900"));
    store(QStringLiteral("Y"), QStringLiteral("600"));
    m_fx.makeWindow();
    m_fx.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_fx.window.get()));
    if (how == QLatin1String("minimised"))
        m_fx.window->setWindowState(Qt::WindowMinimized);
    else if (how == QLatin1String("maximised"))
        m_fx.window->setWindowState(Qt::WindowMaximized);
    else if (how == QLatin1String("left edge"))
        m_fx.window->move(0, 200);
    else
        m_fx.window->move(200, 0);
    m_fx.window->close();

    const SettingsStore settings;
    QCOMPARE(settings.read(QStringLiteral("Altezza"), {}), QStringLiteral("6000"));
    QCOMPARE(settings.read(QStringLiteral("X"), {}), QStringLiteral("900"));
    QCOMPARE(settings.read(QStringLiteral("Y"), {}), QStringLiteral("600"));
    QCOMPARE(settings.read(QStringLiteral("Larghezza"), QStringLiteral("none")),
             QStringLiteral("none"));
    QCOMPARE(settings.read(QStringLiteral("Gt"), {}), QStringLiteral("Google Maps"));
}

void TestMainWindow::closeRemovesGeneratedFiles()
{
    const QString folder = m_fx.privateFolder();
    QVERIFY(QDir().mkpath(folder));
    // A name that cannot be removed (a folder with something in it) keeps nothing else.
    QVERIFY(QDir().mkpath(folder + QStringLiteral("posizione.kml/inside")));
    for (const char *name : {"gmaps.htm", "test.mp3", "other.txt"}) {
        QFile file(folder + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    m_fx.makeWindow();
    m_fx.window->close();
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("posizione.kml")));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("gmaps.htm")));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("test.mp3")));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("other.txt")));
    QVERIFY(QFileInfo::exists(iniPath()));
    QDir(folder).removeRecursively();
}

void TestMainWindow::layoutHoldsWidthAndFillsHeight()
{
    m_fx.makeWindow();
    m_fx.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_fx.window.get()));

    auto *inner = m_fx.window->centralWidget();
    auto *header = child<QLabel>("Label4");
    auto *list = child<QListView>("List1");
    auto *strip = m_fx.window->findChild<QWidget *>(QStringLiteral("Frame1"));

    for (const QSize requested : {QSize(600, 500), QSize(1400, 320), QSize(987, 800)}) {
        m_fx.window->resize(requested);
        QTRY_COMPARE_WITH_TIMEOUT(m_fx.window->frameGeometry().width(), px(14800), scaledMs(5000));
        QCOMPARE(m_fx.window->height(), requested.height());
        const int w = inner->width();
        const int h = inner->height();
        QCOMPARE(header->geometry(), QRect(0, 0, w, px(225)));
        QCOMPARE(list->geometry(), QRect(0, px(225), w, h - px(225) - px(375)));
        QCOMPARE(strip->pos(), QPoint((w - px(14505)) / 2, h - px(375)));
        QCOMPARE(strip->size(), QSize(px(14505), px(375)));
    }
}

void TestMainWindow::layoutWithTinyHeight()
{
    m_fx.makeWindow();
    m_fx.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_fx.window.get()));
    auto *inner = m_fx.window->centralWidget();
    auto *header = child<QLabel>("Label4");
    auto *list = child<QListView>("List1");
    auto *strip = m_fx.window->findChild<QWidget *>(QStringLiteral("Frame1"));

    // The window is never lower than its least height: the strip and a few rows show.
    m_fx.window->resize(m_fx.window->width(), 20);
    QCOMPARE(m_fx.window->height(), px(2400));
    QTRY_COMPARE_WITH_TIMEOUT(strip->y() + strip->height(), inner->height(), scaledMs(5000));
    QVERIFY(list->height() > 0);

    // Exactly room for header and strip: the list has no height left.
    const int w = inner->width();
    layOut(header, list, strip, QSize(w, px(600)));
    QCOMPARE(list->height(), 0);

    // Less than that: the list stays as it was, the strip still hugs the bottom edge.
    const QRect listBefore = list->geometry();
    layOut(header, list, strip, QSize(w, 20));
    QCOMPARE(list->geometry(), listBefore);
    QCOMPARE(strip->y(), 20 - px(375));

    m_fx.window->resize(m_fx.window->width(), 400);
    QTRY_COMPARE_WITH_TIMEOUT(list->height(), inner->height() - px(225) - px(375), scaledMs(5000));
}

void TestMainWindow::headerStandsOverItsColumns()
{
    m_fx.makeWindow();
    auto *header = child<QLabel>("Label4");
    auto *list = child<QListView>("List1");
    const qreal charWidth = QFontMetricsF(list->font()).horizontalAdvance(QLatin1Char('M'));
    const qreal textLeft = list->frameWidth() + 1;

    // Columns of a row, in characters: place, date and time, magnitude, depth, coordinates.
    const int columnStart[] = {0, 37, 64, 80, 94, 113};
    const QList<qreal> centres = headingCentres(header->font());
    QCOMPARE(centres.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const qreal left = textLeft + columnStart[i] * charWidth;
        const qreal right = textLeft + columnStart[i + 1] * charWidth;
        QVERIFY2(centres.at(i) > left && centres.at(i) < right,
                 qPrintable(QStringLiteral("heading %1 at %2, column %3..%4")
                                .arg(i)
                                .arg(centres.at(i))
                                .arg(left)
                                .arg(right)));
    }
}

void TestMainWindow::helpWithoutTextViewerAndAbout()
{
    QFile guide(m_fx.programFolder() + QStringLiteral("/Aiuto.txt"));
    QVERIFY(guide.open(QIODevice::WriteOnly));
    guide.write("TREMORIA - Guida rapida\nL'elenco degli eventi\n");
    guide.close();
    m_fx.makeWindow();

    // No program for text files: the program shows its help itself, without a complaint.
    m_fx.log.openFails = true;
    const QString before = status();
    child<QAction>("Aiuto")->trigger();
    auto *help = child<QPlainTextEdit>("TestoAiuto");
    QCOMPARE(help->toPlainText(),
             QStringLiteral("TREMORIA - Guida rapida\nL'elenco degli eventi\n"));
    QVERIFY(help->isReadOnly());
    QCOMPARE(status(), before);

    // Version, licence and the credit of the events' source.
    child<QAction>("Informazioni")->trigger();
    auto *about = child<QMessageBox>("InformazioniSu");
    QCOMPARE(about->windowTitle(), QStringLiteral("Informazioni su Tremoria"));
    QVERIFY(about->text().contains(QStringLiteral("Tremoria " TREMORIA_VERSION)));
    QVERIFY(about->text().contains(QStringLiteral("GPL")));
    QVERIFY(about->text().contains(QStringLiteral("Eventi sismici: 127.0.0.1")));
    const QString ingv =
        aboutText(QStringLiteral(TREMORIA_VERSION), QStringLiteral("https://webservices.ingv.it"));
    QVERIFY(ingv.contains(QStringLiteral("INGV - Istituto Nazionale di Geofisica e Vulcanologia")));
    QVERIFY(ingv.contains(QStringLiteral("creativecommons.org/licenses/by/4.0")));
    QVERIFY(ingv.contains(QStringLiteral("Natural Earth")));
}

void TestMainWindow::countOfFiveDigitsFits()
{
    // The most events a reply lists, in the label the strip has for them.
    m_fx.makeWindow();
    auto *count = child<QLabel>("Label1");
    setFittedText(count, QString::number(kMaxReplyEvents), uiFont(9.75));
    QVERIFY(QFontMetrics(count->font()).horizontalAdvance(count->text()) <=
            count->contentsRect().width());
    QVERIFY(count->font().pointSizeF() >= 9.75 * 2 / 3);
    // A short count keeps the strip's font.
    setFittedText(count, QStringLiteral("42"), uiFont(9.75));
    QCOMPARE(count->font().pointSizeF(), 9.75);
}

void TestMainWindow::plainIngvMovesToTls()
{
    // The address that was the default, as an earlier version stored it. The countdown stands
    // still: nothing is asked of it.
    store(QStringLiteral("ServizioFDSN"), QStringLiteral("http://webservices.ingv.it"));
    m_fx.makeWindow();
    QCOMPARE(m_fx.window->cycle()->service(), QStringLiteral("https://webservices.ingv.it"));
    QCOMPARE(m_fx.history().count(QStringLiteral(
                 "Servizio FDSN passato a https://webservices.ingv.it: i dati arrivano cifrati")),
             1);
    m_fx.window->close();
    QCOMPARE(SettingsStore().read(QStringLiteral("ServizioFDSN"), QString()),
             QStringLiteral("https://webservices.ingv.it"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
