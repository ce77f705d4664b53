#include "app/eventlistview.h"
#include "app/maprequests.h"
#include "controls.h"
#include "fdsnreplies.h"
#include "fdsntestserver.h"
#include "feed/eventlistmodel.h"
#include "feed/fdsnquery.h"
#include "feed/refreshcycle.h"
#include "maps/eventmapdata.h"
#include "maps/eventmapwindow.h"
#include "maps/mappresenter.h"
#include "maps/mapviewer.h"
#include "pageattacks.h"
#include "pagescript.h"
#include "settings/settingsstore.h"
#include "testtime.h"
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QWebEngineView>

#include <algorithm>
#include <memory>

using fdsnreplies::eventLine;
using fdsnreplies::kHeader;

namespace {

// Newest first: Norcia 2.3, Visso 3.1, Amatrice 4.0, Cascia 1.5.
QByteArray fourEvents()
{
    return kHeader + eventLine("2016-05-24T08:40:17", "2.3", "3 km NE Norcia (PG)") +
           eventLine("2016-05-24T07:00:00", "3.1", "Visso (MC)") +
           eventLine("2016-05-24T06:00:00", "4.0", "Amatrice (RI)") +
           eventLine("2016-05-24T05:00:00", "1.5", "Cascia (PG)");
}

// INGV's questionnaire of the event `id`.
QUrl questionnaire(const QByteArray &id)
{
    return QUrl(QStringLiteral("https://www.hsit.it/xml-server.php?item=quest&action=compile&"
                               "event_id=%1&output=int")
                    .arg(QString::fromLatin1(id)));
}

// Shortly after the canned events: a new one among them is announced.
const QDateTime kShortlyAfter(QDate(2016, 5, 24), QTime(9, 5), QTimeZone::utc());

// The places of the placemarks of a KML text, each with the icon it carries.
QStringList placemarks(const QString &kml)
{
    static const QRegularExpression block(
        QStringLiteral(R"(<td>Località</td><td nowrap>([^<]*)</td>.*?<href>img/([a-z-]+)\.png)"),
        QRegularExpression::DotMatchesEverythingOption);
    QStringList found;
    for (const QRegularExpressionMatch &m : block.globalMatch(kml))
        found.append(m.captured(1) + QLatin1Char(':') + m.captured(2));
    return found;
}

// What the status says, once, when Google's map cannot be reached.
const QString kFallback =
    QStringLiteral("Mappa di Google non raggiungibile: evento mostrato sulla mappa degli eventi");

// A port of 127.0.0.1 nothing listens on: a map server that cannot be reached.
quint16 refusedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return 0;
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

class TestMapCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mapProgramChoice();
    void mapProgramOfNoCaptionKnown();
    void displaysAddUp();
    void rowMappingInBothOrders_data();
    void rowMappingInBothOrders();
    void singoloShowsOnlyTheClickedEvent();
    void groupThenOneMore();
    void groupRunsOnceAfterVoiceClicks();
    void iconsBesideTheMapFile();
    void noProgramForTheMapFile();
    void nothingToShow_data();
    void nothingToShow();
    void rowsAndMapAgreeAfterAnUnreadableLine();
    void notificationShowsItsEventOnTheMap();
    void enterOnARowShowsIt();
    void copyTheSelectedRows();
    void automaticDisplayInGoogleEarth();
    void eventMapFollowsTheList();
    void eventMapAsksForPagesByEventId_data();
    void eventMapAsksForPagesByEventId();
    void feltReportFromTheListsMenu();
    void feltReportFromTheEventMap();
    void automaticDisplayInGoogleMaps();
    void mapPageReachesOnlyItsMapServer_data();
    void mapPageReachesOnlyItsMapServer();
    void googleMapsUnreachableShowsTheEventMap_data();
    void googleMapsUnreachableShowsTheEventMap();
    void pageThatSaysNothingOfItsMap();
    void mapWindowsStayClearOfTheStrip_data();
    void mapWindowsStayClearOfTheStrip();
    void missingTemplateKeepsThePage();
    void mapsWithoutBrowserEngine_data();
    void mapsWithoutBrowserEngine();

private:
    void makeWindow(const QString &map);
    void writeTemplate(const QString &mapAddress);
    void newEventOnTheMap();
    void refresh() { m_fx.newINGV(); }
    void click(int row);
    void takeEventsForIngv();
    QString kml() const;
    QString status() const { return m_fx.status(); }
    template <typename T> T *child(const char *name) { return m_fx.child<T>(name); }

    WindowFixture m_fx;
    EffectLog &m_log = m_fx.log;
};

void TestMapCommands::initTestCase()
{
    QVERIFY(m_fx.isValid());
    // The map of all events draws its outline only: no tile server is asked.
    qputenv("TREMORIA_TILES", "");
}

void TestMapCommands::init()
{
    m_fx.init();
    m_fx.server->enqueueBody(fourEvents());
    // The map page's map comes from the loopback server.
    FdsnTestServer::Reply map{200, "OK", "<!DOCTYPE html><title>mappa</title>"};
    map.contentType = "text/html; charset=utf-8";
    m_fx.server->route("/maps", map);
    writeTemplate(m_fx.server->baseUrl().toString() + QStringLiteral("/maps"));
}

void TestMapCommands::writeTemplate(const QString &mapAddress)
{
    // The program's own template, with its map asked of `mapAddress` instead of Google's.
    QFile shipped(QStringLiteral(TREMORIA_DATA "/template.txt"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(shipped.readAll());
    QVERIFY(text.contains(QStringLiteral("'https://maps.google.com/maps?")));
    text.replace(QStringLiteral("'https://maps.google.com/maps?"),
                 QLatin1Char('\'') + mapAddress + QLatin1Char('?'));
    QFile written(m_fx.programFolder() + QStringLiteral("/template.txt"));
    QVERIFY(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
    written.write(text.toUtf8());
}

void TestMapCommands::newEventOnTheMap()
{
    // A refresh with a new newest event, and the automatic display ten seconds later.
    m_fx.server->enqueueBody(kHeader + eventLine("2016-05-24T09:00:00", "2.8", "Preci (PG)") +
                             fourEvents().mid(kHeader.size()));
    refresh();
    QVERIFY(child<QTimer>("Timer2")->isActive());
    m_fx.window->mapRequests()->onTimer2Tick();
}

void TestMapCommands::cleanup()
{
    m_fx.cleanup();
}

void TestMapCommands::makeWindow(const QString &map)
{
    // The events of the replies are of that morning: new ones are announced.
    m_fx.setClock(kShortlyAfter);
    m_fx.store(QStringLiteral("Gt"), map);
    m_fx.makeWindow();
    refresh();
}

void TestMapCommands::click(int row)
{
    auto *list = child<QListView>("List1");
    list->setCurrentIndex(list->model()->index(row, 0));
    emit list->doubleClicked(list->currentIndex());
}

void TestMapCommands::takeEventsForIngv()
{
    // The events came from the loopback service; from here on the window takes them for INGV's,
    // as showHomeAndService would after a change of service: its own, the list's and the map's.
    // No refresh follows, so nothing asks INGV.
    const QString ingv = QString::fromLatin1(kDefaultFdsnService);
    m_fx.window->cycle()->setService(ingv);
    auto *rows = qobject_cast<EventListModel *>(child<QListView>("List1")->model());
    QVERIFY(rows);
    rows->setService(ingv);
    m_fx.window->maps()->setHomeAndService(std::nullopt, ingv);
}

QString TestMapCommands::kml() const
{
    QFile file(m_fx.privateFolder() + QStringLiteral("posizione.kml"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void TestMapCommands::mapProgramChoice()
{
    makeWindow(QStringLiteral("Google Maps"));
    child<QCheckBox>("Check2")->setChecked(true);
    child<QAction>("Ge")->trigger();
    QCOMPARE(child<QMenu>("Gt")->title(), QStringLiteral("Google Earth"));
    QVERIFY(child<QAction>("Ag")->isEnabled());
    QVERIFY(child<QCheckBox>("Check2")->isEnabled());
    child<QAction>("Gm")->trigger();
    QCOMPARE(child<QMenu>("Gt")->title(), QStringLiteral("Google Maps"));
    QVERIFY(!child<QAction>("Ag")->isEnabled());
    QVERIFY(!child<QCheckBox>("Check2")->isEnabled());
    QVERIFY(child<QCheckBox>("Check2")->isChecked());

    // The map of all events opens as soon as it is chosen.
    QVERIFY(!m_fx.window->findChild<EventMapWindow *>("MappaEventi"));
    child<QAction>("Me")->trigger();
    QCOMPARE(child<QMenu>("Gt")->title(), QStringLiteral("Mappa eventi"));
    QVERIFY(!child<QAction>("Ag")->isEnabled());
    QVERIFY(!child<QCheckBox>("Check2")->isEnabled());
    QVERIFY(child<EventMapWindow>("MappaEventi")->isVisible());
}

void TestMapCommands::mapProgramOfNoCaptionKnown()
{
    // A map program the menu does not offer, as a settings file edited by hand may name, stays
    // the menu's title and is written back as it was; an event goes to the map file, and the
    // group and "Singolo" stay off.
    makeWindow(QStringLiteral("Marble"));
    QCOMPARE(child<QMenu>("Gt")->title(), QStringLiteral("Marble"));
    QVERIFY(!child<QAction>("Ag")->isEnabled());
    QVERIFY(!child<QCheckBox>("Check2")->isEnabled());
    click(1);
    QCOMPARE(placemarks(kml()), QStringList{"Visso:circle"});
    QVERIFY(child<QTimer>("Timer3")->isActive());
    QVERIFY(!m_fx.window->maps()->viewer());
    QVERIFY(!m_fx.window->findChild<EventMapWindow *>("MappaEventi"));
    m_fx.window->quit();
    QSettings ini(m_fx.iniPath(), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("Settaggio/Gt")).toString(), QStringLiteral("Marble"));
}

void TestMapCommands::displaysAddUp()
{
    makeWindow(QStringLiteral("Google Earth"));
    click(0);
    QCOMPARE(placemarks(kml()), QStringList{"3 km NE Norcia:circle"});
    QVERIFY(child<QTimer>("Timer3")->isActive());
    m_fx.window->mapRequests()->onTimer3Tick();
    QVERIFY(!child<QTimer>("Timer3")->isActive());
    QCOMPARE(m_log.opened,
             QList<QUrl>{QUrl::fromLocalFile(m_fx.privateFolder() + "posizione.kml")});

    click(1);
    QCOMPARE(placemarks(kml()), (QStringList{"3 km NE Norcia:red-stars", "Visso:circle"}));
    click(0);
    QCOMPARE(placemarks(kml()), (QStringList{"3 km NE Norcia:circle", "Visso:red-stars"}));
    QVERIFY(
        kml().startsWith(QStringLiteral("<kml xmlns=\"http://earth.google.com/kml/2.0\">\r\n")));

    // A refresh does not forget what is on the map.
    refresh();
    click(2);
    QCOMPARE(placemarks(kml()).size(), 3);
}

void TestMapCommands::rowMappingInBothOrders_data()
{
    QTest::addColumn<bool>("descending");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("place");

    QTest::newRow("Normale, first") << false << 0 << "3 km NE Norcia";
    QTest::newRow("Normale, last") << false << 3 << "Cascia";
    QTest::newRow("Decrescente, first") << true << 0 << "Amatrice";
    QTest::newRow("Decrescente, second") << true << 1 << "Visso";
    QTest::newRow("Decrescente, last") << true << 3 << "Cascia";
}

void TestMapCommands::rowMappingInBothOrders()
{
    QFETCH(bool, descending);
    QFETCH(int, row);
    QFETCH(QString, place);
    makeWindow(QStringLiteral("Google Earth"));
    if (descending)
        child<QAction>("Sorted")->trigger();
    auto *list = child<QListView>("List1");
    QVERIFY(list->model()->index(row, 0).data().toString().startsWith(place));
    click(row);
    QCOMPARE(placemarks(kml()), QStringList{place + ":circle"});
}

void TestMapCommands::singoloShowsOnlyTheClickedEvent()
{
    makeWindow(QStringLiteral("Google Earth"));
    child<QCheckBox>("Check2")->setChecked(true);
    click(0);
    click(1);
    QCOMPARE(placemarks(kml()), QStringList{"Visso:circle"});
    // The filter word leaves the name line but not the balloon.
    child<QLineEdit>("Text3")->setText(QStringLiteral("Norcia"));
    click(0);
    QVERIFY(kml().contains(QStringLiteral("   <name>3 km NE , ML 2.3, 9.2km</name>\r\n")));
    QCOMPARE(placemarks(kml()), QStringList{"3 km NE Norcia:circle"});
}

void TestMapCommands::groupThenOneMore()
{
    makeWindow(QStringLiteral("Google Earth"));
    click(3);
    auto *list = child<QListView>("List1");
    list->clearSelection();
    for (int row : {0, 1, 2})
        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
    child<QAction>("Ag")->trigger();
    QCOMPARE(placemarks(kml()),
             (QStringList{"3 km NE Norcia:circle", "Visso:circle", "Amatrice:circle"}));
    QVERIFY(child<QTimer>("Timer3")->isActive());

    click(3);
    QCOMPARE(placemarks(kml()), (QStringList{"3 km NE Norcia:red-stars", "Visso:red-stars",
                                             "Amatrice:red-stars", "Cascia:circle"}));
}

void TestMapCommands::groupRunsOnceAfterVoiceClicks()
{
    makeWindow(QStringLiteral("Google Earth"));
    for (const char *voice : {"asvg", "AttVoc5", "asvg"})
        child<QAction>(voice)->trigger();
    child<QListView>("List1")->clearSelection();
    auto *history = child<QComboBox>("Combo3");
    const int before = history->count();

    // Nothing selected and no focused row: one "Apri gruppo" gives one failure message.
    child<QAction>("Ag")->trigger();
    QCOMPARE(history->count(), before + 1);
    child<QAction>("Ge")->trigger();
    QCOMPARE(history->count(), before + 1);
}

void TestMapCommands::iconsBesideTheMapFile()
{
    // The placemarks name their icons relative to the map file: both are written beside it,
    // and go with it when the window closes.
    makeWindow(QStringLiteral("Google Earth"));
    click(0);
    const QString folder = m_fx.privateFolder();
    for (const char *icon : {"circle.png", "red-stars.png"}) {
        QFile written(folder + QStringLiteral("img/") + QLatin1String(icon));
        QFile shipped(QStringLiteral(TREMORIA_DATA "/img/") + QLatin1String(icon));
        QVERIFY(written.open(QIODevice::ReadOnly) && shipped.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), shipped.readAll());
    }
    QVERIFY(kml().contains(QStringLiteral("              <href>img/circle.png</href>\r\n")));
    m_fx.window->close();
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("posizione.kml")));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("img")));
}

void TestMapCommands::noProgramForTheMapFile()
{
    makeWindow(QStringLiteral("Google Earth"));
    m_log.openFails = true;
    click(0);
    m_fx.window->mapRequests()->onTimer3Tick();
    QCOMPARE(status(), QStringLiteral("Nessun programma per aprire posizione.kml: installare un "
                                      "visualizzatore KML, ad esempio Marble"));
    QVERIFY(child<QComboBox>("Combo3")->currentText().endsWith(status()));
    QVERIFY(!kml().isEmpty());
}

void TestMapCommands::nothingToShow_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("no focused row") << "no focus";
    QTest::newRow("group with nothing selected and no focus") << "empty group";
}

void TestMapCommands::nothingToShow()
{
    QFETCH(QString, how);
    makeWindow(QStringLiteral("Google Earth"));
    auto *list = child<QListView>("List1");
    if (how == QLatin1String("no focus")) {
        emit list->doubleClicked(QModelIndex());
    } else {
        child<QAction>("Ag")->trigger();
    }
    QVERIFY2(!status().contains(QStringLiteral("Dati")), qPrintable(status()));
    QVERIFY(!status().isEmpty());
    QVERIFY(kml().isEmpty());
    QVERIFY(!child<QTimer>("Timer3")->isActive());
}

void TestMapCommands::rowsAndMapAgreeAfterAnUnreadableLine()
{
    // The broken line is skipped; every row shows the event the map then shows.
    makeWindow(QStringLiteral("Google Earth"));
    child<QCheckBox>("Check1")->setChecked(false);
    m_fx.server->enqueueBody(kHeader + eventLine("2016-05-25T01:00:00", "4.0", "Amatrice (RI)") +
                             "broken\n" + eventLine("2016-05-24T01:00:00", "2.1", "Visso (MC)"));
    refresh();
    auto *list = child<QListView>("List1");
    QCOMPARE(list->model()->rowCount(), 2);
    for (const bool descending : {false, true}) {
        if (descending)
            child<QAction>("Sorted")->trigger();
        for (int row = 0; row < 2; ++row) {
            child<QCheckBox>("Check2")->setChecked(true);
            click(row);
            const QString place = list->model()->index(row, 0).data().toString().left(37).trimmed();
            QCOMPARE(placemarks(kml()), QStringList{place + ":circle"});
        }
    }
}

void TestMapCommands::notificationShowsItsEventOnTheMap()
{
    // "Mappa" in the notification of an event shows that event, as a double click on its row.
    m_fx.setClock(kShortlyAfter);
    makeWindow(QStringLiteral("Google Earth"));
    child<QCheckBox>("Check1")->setChecked(false);
    m_fx.server->enqueueBody(kHeader + eventLine("2016-05-24T09:00:00", "2.8", "Preci (PG)") +
                             eventLine("2016-05-24T08:50:00", "2.1", "Ussita (MC)") +
                             fourEvents().mid(kHeader.size()));
    child<QAction>("Sorted")->trigger();
    refresh();
    // Notified strongest first: Preci (2.8), then Ussita (2.1).
    QCOMPARE(m_log.notifications.size(), 2);
    m_log.chooseAction(m_log.notifications.at(1).eventId, QStringLiteral("mappa"));
    QCOMPARE(placemarks(kml()), QStringList{"Ussita:circle"});
    QVERIFY(child<QListView>("List1")->currentIndex().data().toString().startsWith("Ussita"));
    m_log.chooseAction(m_log.notifications.at(0).eventId, QStringLiteral("mappa"));
    QCOMPARE(placemarks(kml()), (QStringList{"Ussita:red-stars", "Preci:circle"}));
}

void TestMapCommands::enterOnARowShowsIt()
{
    makeWindow(QStringLiteral("Google Earth"));
    auto *list = child<QListView>("List1");
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(placemarks(kml()), QStringList{"Visso:circle"});
}

void TestMapCommands::copyTheSelectedRows()
{
    makeWindow(QStringLiteral("Google Earth"));
    auto *list = child<QListView>("List1");
    for (int row : {2, 0})
        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    const QStringList copied = QApplication::clipboard()->text().split('\n');
    QCOMPARE(copied, (QStringList{list->model()->index(0, 0).data().toString(),
                                  list->model()->index(2, 0).data().toString()}));
}

void TestMapCommands::automaticDisplayInGoogleEarth()
{
    m_fx.setClock(kShortlyAfter);
    makeWindow(QStringLiteral("Google Earth"));
    m_fx.server->enqueueBody(kHeader + eventLine("2016-05-24T09:00:00", "2.8", "Preci (PG)") +
                             fourEvents().mid(kHeader.size()));
    refresh();
    auto *list = child<QListView>("List1");
    QCOMPARE(list->palette().color(QPalette::Base), QColor(255, 192, 192));
    QVERIFY(child<QTimer>("Timer2")->isActive());

    // A double click while the display is pending does nothing.
    click(2);
    QVERIFY(kml().isEmpty());

    m_fx.window->mapRequests()->onTimer2Tick();
    QCOMPARE(list->palette().color(QPalette::Base), QColor(192, 255, 255));
    QCOMPARE(placemarks(kml()), QStringList{"Preci:circle"});
    QVERIFY(child<QTimer>("Timer3")->isActive());
    m_fx.window->mapRequests()->onTimer3Tick();
    QCOMPARE(m_log.opened.size(), 1);
    QCOMPARE(m_log.opened.at(0).fileName(), QStringLiteral("posizione.kml"));
}

void TestMapCommands::automaticDisplayInGoogleMaps()
{
    m_fx.setClock(kShortlyAfter);
    makeWindow(QStringLiteral("Google Maps"));
    QVERIFY(!m_fx.window->maps()->viewer());
    m_fx.server->enqueueBody(kHeader +
                             eventLine("2016-05-24T09:00:00", "2.8", "Preci <b>&</b> (PG)") +
                             fourEvents().mid(kHeader.size()));
    refresh();
    m_fx.window->mapRequests()->onTimer2Tick();

    QFile page(m_fx.privateFolder() + QStringLiteral("gmaps.htm"));
    QVERIFY(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    QVERIFY(html.contains(QStringLiteral("<b>Preci &lt;b&gt;&amp;&lt;/b&gt;</b> &ndash; magnitudo "
                                         "ML 2.8 &ndash; profondità 9.2 km")));
    QVERIFY(html.contains(QStringLiteral("data-lat=\"42.6775\" data-lon=\"13.2575\"")));
    QVERIFY(html.endsWith(QStringLiteral("</html>\r\n")));
    QVERIFY(kml().isEmpty());
    QVERIFY(!child<QTimer>("Timer3")->isActive());

    // The viewer comes up once the page's map has come from its server.
    MapViewer *viewer = m_fx.window->maps()->viewer();
    QVERIFY(viewer);
    QTRY_VERIFY_WITH_TIMEOUT(viewer->isVisible(), scaledMs(30000));
    QVERIFY(std::any_of(m_fx.server->targets().cbegin(), m_fx.server->targets().cend(),
                        [](const QByteArray &target) {
                            return target.startsWith("/maps?q=42.6775%2C13.2575%20(Preci");
                        }));
    QVERIFY(!m_fx.window->findChild<EventMapWindow *>("MappaEventi"));
    QVERIFY(!m_fx.history().contains(kFallback));
    QCOMPARE(viewer->windowTitle(), QStringLiteral("Visualizzatore Google Maps"));
    QCOMPARE(viewer->size(), QSize(616, 472));
    QCOMPARE(viewer->browser()->geometry(), viewer->rect());
    auto *browser = qobject_cast<QWebEngineView *>(viewer->browser());
    QVERIFY(browser);
    // The page shown is the one written, served by the program, not read from the file.
    QCOMPARE(browser->url().scheme(), QStringLiteral("tremoria"));
    QCOMPARE(browser->url().fileName(), QStringLiteral("gmaps.htm"));
    QCOMPARE(
        evaluate(browser->page(), QStringLiteral("document.getElementById('info').textContent"))
            .toString()
            .simplified(),
        QStringLiteral("Preci <b>&</b> – magnitudo ML 2.8 – profondità 9.2 km – lat. "
                       "42.6775, long. 13.2575"));
    viewer->resize(800, 300);
    QCOMPARE(viewer->browser()->geometry(), QRect(0, 0, 800, 300));

    // A second display reuses the viewer; closing it discards it.
    click(1);
    QCOMPARE(m_fx.window->maps()->viewer(), viewer);
    viewer->close();
    QTRY_VERIFY_WITH_TIMEOUT(!m_fx.window->maps()->viewer(), scaledMs(5000));
}

void TestMapCommands::mapPageReachesOnlyItsMapServer_data()
{
    pageAttackRows();
}

void TestMapCommands::mapPageReachesOnlyItsMapServer()
{
    // A script that got into the map page reads no local file and reaches no server but the
    // one its template names for the map.
    QFETCH(QString, target);
    QFETCH(QString, script);
    AttackTargets targets;
    QVERIFY(targets.start());
    makeWindow(QStringLiteral("Google Maps"));
    click(0);
    MapViewer *viewer = m_fx.window->maps()->viewer();
    QVERIFY(viewer);
    QTRY_VERIFY_WITH_TIMEOUT(viewer->isVisible(), scaledMs(30000));
    auto *browser = qobject_cast<QWebEngineView *>(viewer->browser());
    const QString address = targets.address(target);
    QCOMPARE(attackOutcome(browser->page(), script, address), QStringLiteral("refused"));
    QCOMPARE(targets.stranger.targets(), QList<QByteArray>{});
}

void TestMapCommands::googleMapsUnreachableShowsTheEventMap_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the map's server cannot be reached") << "refused";
    QTest::newRow("the page never says whether its map came") << "silent";
}

void TestMapCommands::googleMapsUnreachableShowsTheEventMap()
{
    QFETCH(QString, how);
    const quint16 refused = refusedPort();
    QVERIFY(refused);
    if (how == QLatin1String("refused")) {
        writeTemplate(QStringLiteral("http://127.0.0.1:%1/maps").arg(refused));
    } else {
        // A page of the user's whose map never says it came: the viewer waits no longer than
        // its deadline.
        QFile written(m_fx.programFolder() + QStringLiteral("/template.txt"));
        QVERIFY(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
        written.write("<html data-map=\"waiting\"><body>|str1|</body></html>\n");
    }
    makeWindow(QStringLiteral("Google Maps"));
    newEventOnTheMap();
    if (how == QLatin1String("silent")) {
        QVERIFY(m_fx.window->maps()->viewer());
        m_fx.window->maps()->viewer()->setMapDeadline(0);
    }

    // The event goes to the map of all events, with its balloon open; the viewer never shows.
    auto *map = m_fx.window->findChild<EventMapWindow *>(QStringLiteral("MappaEventi"));
    QTRY_VERIFY_WITH_TIMEOUT(
        map = m_fx.window->findChild<EventMapWindow *>(QStringLiteral("MappaEventi")),
        scaledMs(30000));
    QVERIFY(map->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!m_fx.window->maps()->viewer(), scaledMs(5000));
    QCOMPARE(status(), kFallback);
    QTRY_VERIFY_WITH_TIMEOUT(map->isReady(), scaledMs(30000));
    auto *page = qobject_cast<QWebEnginePage *>(map->page());
    const QString balloon = QStringLiteral(
        "(document.querySelector('.leaflet-popup-content .place') || {}).textContent");
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(page, balloon).toString(), QStringLiteral("Preci (PG)"),
                              scaledMs(20000));
    QCOMPARE(child<QMenu>("Gt")->title(), QStringLiteral("Google Maps"));

    // The next display falls back too, without saying so again.
    const int said = int(m_fx.history().count(kFallback));
    QCOMPARE(said, 1);
    click(2);
    if (how == QLatin1String("silent")) {
        QTRY_VERIFY_WITH_TIMEOUT(m_fx.window->maps()->viewer(), scaledMs(5000));
        m_fx.window->maps()->viewer()->setMapDeadline(0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(page, balloon).toString(), QStringLiteral("Visso (MC)"),
                              scaledMs(20000));
    QTRY_VERIFY_WITH_TIMEOUT(!m_fx.window->maps()->viewer(), scaledMs(5000));
    QCOMPARE(m_fx.history().count(kFallback), 1);
}

void TestMapCommands::pageThatSaysNothingOfItsMap()
{
    // A template of the user's that does not say whether its map came is shown once loaded.
    QFile written(m_fx.programFolder() + QStringLiteral("/template.txt"));
    QVERIFY(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
    written.write("<html><body>|str1|</body></html>\n");
    written.close();
    makeWindow(QStringLiteral("Google Maps"));
    click(0);
    QVERIFY(m_fx.window->maps()->viewer());
    QTRY_VERIFY_WITH_TIMEOUT(m_fx.window->maps()->viewer()->isVisible(), scaledMs(30000));
    QVERIFY(!m_fx.window->findChild<EventMapWindow *>(QStringLiteral("MappaEventi")));
}

void TestMapCommands::mapWindowsStayClearOfTheStrip_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("where"); // the main window's place on the screen

    for (const char *map : {"Google Maps", "Mappa eventi"}) {
        for (const char *where : {"bottom", "top", "middle"})
            QTest::newRow(qPrintable(QStringLiteral("%1, main window at the %2").arg(map, where)))
                << map << where;
    }
}

void TestMapCommands::mapWindowsStayClearOfTheStrip()
{
    QFETCH(QString, map);
    QFETCH(QString, where);
    makeWindow(map);
    m_fx.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_fx.window.get()));
    const QRect screen = m_fx.window->screen()->availableGeometry();
    const int height = m_fx.window->frameGeometry().height();
    if (where == QLatin1String("top"))
        m_fx.window->move(m_fx.window->x(), screen.top());
    else if (where == QLatin1String("bottom"))
        m_fx.window->move(m_fx.window->x(), screen.bottom() + 1 - height);
    auto *strip = m_fx.window->findChild<QWidget *>(QStringLiteral("Frame1"));
    QTRY_VERIFY_WITH_TIMEOUT(
        screen.contains(QRect(strip->mapToGlobal(QPoint(0, 0)), strip->size())), scaledMs(5000));
    const QRect stripOnScreen(strip->mapToGlobal(QPoint(0, 0)), strip->size());

    click(0);
    // The map the display brings up, once it is shown.
    const auto shownMap = [this]() -> QWidget * {
        QWidget *viewer = m_fx.window->maps()->viewer();
        if (viewer && viewer->isVisible())
            return viewer;
        auto *eventMap = m_fx.window->findChild<EventMapWindow *>(QStringLiteral("MappaEventi"));
        return eventMap && eventMap->isVisible() ? eventMap : nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(shownMap(), scaledMs(30000));
    QWidget *shown = shownMap();
    const QRect frame = shown->frameGeometry();
    const QByteArray placed = QStringLiteral("%1,%2 %3x%4, the strip at %5,%6")
                                  .arg(frame.x())
                                  .arg(frame.y())
                                  .arg(frame.width())
                                  .arg(frame.height())
                                  .arg(stripOnScreen.x())
                                  .arg(stripOnScreen.y())
                                  .toUtf8();
    QVERIFY2(screen.contains(frame), placed.constData());
    QVERIFY2(!frame.intersects(stripOnScreen), placed.constData());
    // Dragged over the strip, it comes off it at the next display.
    shown->move(shown->x(), stripOnScreen.top() - 10);
    click(1);
    QTRY_VERIFY_WITH_TIMEOUT(!shown->frameGeometry().intersects(stripOnScreen), scaledMs(30000));
    QVERIFY(screen.contains(shown->frameGeometry()));
}

void TestMapCommands::missingTemplateKeepsThePage()
{
    makeWindow(QStringLiteral("Google Maps"));
    click(0);
    QFile page(m_fx.privateFolder() + QStringLiteral("gmaps.htm"));
    QVERIFY(page.exists());
    const QDateTime written = QFileInfo(page).lastModified();
    QFile::remove(m_fx.programFolder() + QStringLiteral("/template.txt"));
    click(1);
    QVERIFY2(status().contains(QStringLiteral("template.txt")), qPrintable(status()));
    QCOMPARE(QFileInfo(page).lastModified(), written);
    QVERIFY(QFile::copy(QStringLiteral(TREMORIA_DATA "/template.txt"),
                        m_fx.programFolder() + QStringLiteral("/template.txt")));
}

void TestMapCommands::mapsWithoutBrowserEngine_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("failure");
    QTest::newRow("Google Maps, double click")
        << "Google Maps"
        << "click"
        << "Impossibile mostrare .*gmaps.htm: motore del browser";
    QTest::newRow("Mappa eventi, double click")
        << "Mappa eventi"
        << "click"
        << "Mappa eventi non disponibile: motore del browser";
    QTest::newRow("Mappa eventi, chosen in the menu")
        << "Google Earth"
        << "menu"
        << "Mappa eventi non disponibile: motore del browser";
}

void TestMapCommands::mapsWithoutBrowserEngine()
{
    // Without the engine's plugin a map says why in the status caption; the list and the page
    // written stay, and the next display finds the engine once it is there.
    QFETCH(QString, map);
    QFETCH(QString, how);
    QFETCH(QString, failure);
    const QString missing = m_fx.programFolder() + QStringLiteral("/no-plugins");
    qputenv("TREMORIA_PLUGINS", QFile::encodeName(missing));
    const auto restore = qScopeGuard([] { qunsetenv("TREMORIA_PLUGINS"); });
    makeWindow(map);
    const auto show = [&] {
        if (how == QLatin1String("menu"))
            child<QAction>("Me")->trigger();
        else
            click(1);
    };
    show();
    QVERIFY2(status().contains(QRegularExpression(failure)), qPrintable(status()));
    QVERIFY2(status().contains(missing), qPrintable(status()));
    QCOMPARE(child<QListView>("List1")->model()->rowCount(), 4);
    QVERIFY(!m_fx.window->maps()->viewer());
    QVERIFY(!m_fx.window->findChild<EventMapWindow *>("MappaEventi"));
    if (map == QLatin1String("Google Maps"))
        QVERIFY(QFile::exists(m_fx.privateFolder() + QStringLiteral("gmaps.htm")));

    qunsetenv("TREMORIA_PLUGINS");
    show();
    QVERIFY(m_fx.window->maps()->viewer() ||
            m_fx.window->findChild<EventMapWindow *>("MappaEventi"));
}

void TestMapCommands::eventMapFollowsTheList()
{
    makeWindow(QStringLiteral("Mappa eventi"));
    auto *list = child<QListView>("List1");
    list->setCurrentIndex(list->model()->index(2, 0));
    QTest::keyClick(list, Qt::Key_Return);
    auto *map = child<EventMapWindow>("MappaEventi");
    QTRY_VERIFY_WITH_TIMEOUT(map->isReady(), scaledMs(30000));
    auto *page = qobject_cast<QWebEnginePage *>(map->page());
    QVERIFY(page);
    const QString circles = QStringLiteral("window.tremoria.circleClasses().length");
    const QString balloon = QStringLiteral(
        "(document.querySelector('.leaflet-popup-content .place') || {}).textContent");

    // Every listed event is on the map, the one asked for in its balloon.
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(page, circles).toInt(), 4, scaledMs(20000));
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(page, balloon).toString(), QStringLiteral("Amatrice (RI)"),
                              scaledMs(20000));

    // Selecting a row opens its balloon; clicking a circle selects its row.
    list->setCurrentIndex(list->model()->index(1, 0));
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(page, balloon).toString(), QStringLiteral("Visso (MC)"),
                              scaledMs(20000));
    const QByteArray cascia = fdsnreplies::eventId("2016-05-24T05:00:00", "1.5");
    evaluate(page,
             QStringLiteral("console.log('tremoria:select:%1')").arg(QString::fromLatin1(cascia)));
    QTRY_COMPARE_WITH_TIMEOUT(list->currentIndex().row(), 3, scaledMs(20000));

    // A refresh updates the map without reloading it.
    evaluate(page, QStringLiteral("window.kept = 'same page'"));
    m_fx.server->enqueueBody(kHeader + eventLine("2016-05-24T09:00:00", "2.8", "Preci (PG)"));
    m_fx.refresh();
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(page, circles).toInt(), 1, scaledMs(20000));
    QCOMPARE(evaluate(page, QStringLiteral("window.kept")).toString(), QStringLiteral("same page"));
    // The balloon open before a refresh stays open on its event.
    list->setCurrentIndex(list->model()->index(0, 0));
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(page, balloon).toString(), QStringLiteral("Preci (PG)"),
                              scaledMs(20000));
    m_fx.server->enqueueBody(kHeader + eventLine("2016-05-24T09:10:00", "2.0", "Cascia (PG)") +
                             eventLine("2016-05-24T09:00:00", "2.8", "Preci (PG)"));
    m_fx.refresh();
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(page, circles).toInt(), 2, scaledMs(20000));
    QCOMPARE(evaluate(page, balloon).toString(), QStringLiteral("Preci (PG)"));
}

void TestMapCommands::eventMapAsksForPagesByEventId_data()
{
    QTest::addColumn<QString>("mark"); // "%1": the id of an event on the map
    QTest::addColumn<bool>("asked");
    QTest::newRow("an event on the map") << "tremoria:open:%1" << true;
    QTest::newRow("a web address") << "tremoria:open:https://example.org/" << false;
    QTest::newRow("a local file") << "tremoria:open:file:///etc/passwd" << false;
    QTest::newRow("a program") << "tremoria:open:/usr/bin/xterm" << false;
    QTest::newRow("an event no longer listed") << "tremoria:open:%1-gone" << false;
}

void TestMapCommands::eventMapAsksForPagesByEventId()
{
    // The map asks for an event's page by its id, and the window makes the address with the
    // rule of the FDSN service (which has none for the loopback service); nothing the page says
    // is opened as it stands.
    QFETCH(QString, mark);
    QFETCH(bool, asked);
    makeWindow(QStringLiteral("Mappa eventi"));
    child<QAction>("Me")->trigger();
    auto *map = child<EventMapWindow>("MappaEventi");
    QTRY_VERIFY_WITH_TIMEOUT(map->isReady(), scaledMs(30000));
    auto *page = qobject_cast<QWebEnginePage *>(map->page());
    QTRY_COMPARE_WITH_TIMEOUT(
        evaluate(page, QStringLiteral("window.tremoria.circleClasses().length")).toInt(), 4,
        scaledMs(20000));
    const QString visso = QString::fromLatin1(fdsnreplies::eventId("2016-05-24T07:00:00", "3.1"));
    const QString cascia = QString::fromLatin1(fdsnreplies::eventId("2016-05-24T05:00:00", "1.5"));
    const QString before = status();

    // The console keeps its order: once the click written after the mark has selected its row,
    // the mark was heard.
    evaluate(page, QStringLiteral("console.log(%1); console.log(%2);")
                       .arg(scriptArgument(mark.arg(visso)),
                            scriptArgument(QStringLiteral("tremoria:select:") + cascia)));
    auto *list = child<QListView>("List1");
    QTRY_COMPARE_WITH_TIMEOUT(list->currentIndex().row(), 3, scaledMs(20000));
    QCOMPARE(m_log.opened, QList<QUrl>{});
    QCOMPARE(status(), asked ? QStringLiteral("Nessuna pagina dell'evento per questo servizio FDSN")
                             : before);
}

void TestMapCommands::feltReportFromTheListsMenu()
{
    // "L'hai sentito?" in a row's menu opens the questionnaire of that row's event through the
    // desktop.
    makeWindow(QStringLiteral("Google Earth"));
    takeEventsForIngv();
    auto *list = child<EventListView>("List1");
    const QPoint at = list->visualRect(list->model()->index(1, 0)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list->viewport(), &click);
    auto *menu = list->findChild<QMenu *>();
    QVERIFY(menu);
    const QList<QAction *> entries = menu->actions();
    const auto felt = std::find_if(entries.cbegin(), entries.cend(), [](const QAction *a) {
        return a->text() == QStringLiteral("L'hai sentito?");
    });
    QVERIFY(felt != entries.cend());
    QVERIFY((*felt)->isEnabled());
    (*felt)->trigger();
    QCOMPARE(m_log.opened,
             QList<QUrl>{questionnaire(fdsnreplies::eventId("2016-05-24T07:00:00", "3.1"))});
    // The questionnaire only: no map of the row.
    QVERIFY(!child<QTimer>("Timer3")->isActive());
}

void TestMapCommands::feltReportFromTheEventMap()
{
    // The balloon's "L'hai sentito?" opens the questionnaire of its event through the desktop;
    // the map's page stays where it is.
    makeWindow(QStringLiteral("Mappa eventi"));
    takeEventsForIngv();
    child<QAction>("Me")->trigger();
    auto *map = child<EventMapWindow>("MappaEventi");
    QTRY_VERIFY_WITH_TIMEOUT(map->isReady(), scaledMs(30000));
    auto *page = qobject_cast<QWebEnginePage *>(map->page());
    const QUrl home = page->url();
    const QByteArray cascia = fdsnreplies::eventId("2016-05-24T05:00:00", "1.5");
    map->select(QString::fromLatin1(cascia));
    const QString link = QStringLiteral("document.querySelector('.leaflet-popup-content a.felt')");
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(page, link + QStringLiteral(" !== null")).toBool(), true,
                              scaledMs(20000));
    evaluate(page, link + QStringLiteral(".click()"));
    QTRY_COMPARE_WITH_TIMEOUT(m_log.opened, QList<QUrl>{questionnaire(cascia)}, scaledMs(20000));
    QCOMPARE(page->url(), home);
}

QTEST_MAIN(TestMapCommands)
#include "tst_mapcommands.moc"
