#include "alerts/alertdispatcher.h"
#include "app/eventlistview.h"
#include "app/historybox.h"
#include "app/maprequests.h"
#include "controls.h"
#include "fdsnreplies.h"
#include "fdsntestserver.h"
#include "feed/fdsnquery.h"
#include "feed/refreshcycle.h"
#include "settings/settingsstore.h"
#include "testtime.h"
#include "windowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

using fdsnreplies::eventLine;
using fdsnreplies::kHeader;

namespace {

const QByteArray kNorcia = eventLine("2016-05-24T08:40:17.15", "2.3", "3 km NE Norcia (PG)");
const QByteArray kVisso = eventLine("2016-05-24T06:00:00.00", "3.1", "Visso (MC)");
const QByteArray kAmatrice = eventLine("2016-05-24T09:15:02.00", "4.1", "Amatrice (RI)");

const QString kNorciaSentence =
    QStringLiteral("Rilevato alle 10 e 40 un evento sismico di magnitudo ML 2.3 nella zona di 3 km "
                   "NE Norcia (PG)");
const QString kAmatriceSentence = QStringLiteral(
    "Rilevato alle 11 e 15 un evento sismico di magnitudo ML 4.1 nella zona di Amatrice (RI)");
const QString kAmatriceLine = QStringLiteral("Nuovo evento: M 4.1 Amatrice (RI)");

QDateTime utc(int hour, int minute = 0)
{
    return QDateTime(QDate(2016, 5, 24), QTime(hour, minute), QTimeZone::utc());
}

// A history line with its time: "10:40:00 - <text>".
QRegularExpression timed(const QString &text)
{
    return QRegularExpression(QStringLiteral(R"(^\d\d:\d\d:\d\d - )") +
                              QRegularExpression::escape(text) + QLatin1Char('$'));
}

} // namespace

class TestNewEvent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstRefreshOnlyRemembers();
    void changedNewestIsAnnouncedOnce();
    void olderOrSmallerNewestIsNew_data();
    void olderOrSmallerNewestIsNew();
    void filteredNewestStillAnnounced();
    void unreachableSpeechPageSoundsTheAlarm();
    void failingVoiceGoesToHistoryOnce_data();
    void failingVoiceGoesToHistoryOnce();
    void onlineVoiceFailingTwiceGivesWayToLocalVoice_data();
    void onlineVoiceFailingTwiceGivesWayToLocalVoice();
    void olderEventsListedWithoutAlert_data();
    void olderEventsListedWithoutAlert();
    void speechProgramGetsTheSentence();
    void messageNeedsSwitchAndProgram_data();
    void messageNeedsSwitchAndProgram();
    void companionArgumentsAreClean_data();
    void companionArgumentsAreClean();
    void autoTurnsTheListRed();
    void voiceMenuIsExclusive_data();
    void voiceMenuIsExclusive();
    void tryVoiceBeforeFirstEvent_data();
    void tryVoiceBeforeFirstEvent();
    void configurationEntries();
    void helpAndLinks();
    void desktopWithoutProgramSaysSo_data();
    void desktopWithoutProgramSaysSo();
    void everyNewEventOnce_data();
    void everyNewEventOnce();
    void notificationsWithoutServiceOrTray();
    void notificationsCanBeSwitchedOff();
    void detailsWithoutAnEventPage();
    void feltReportFromTheNotification_data();
    void feltReportFromTheNotification();

private:
    void makeWindow() { m_fx.makeWindow(); }
    void refresh() { m_fx.newINGV(); }
    void putCompanion(const QString &name);
    template <typename T> T *child(const char *name) { return m_fx.child<T>(name); }
    QStringList markedPlaces();
    QString folder() const { return m_fx.companionFolder(); }
    int effectCount() const
    {
        return m_log.started.size() + m_log.opened.size() + m_log.sounds.size() +
               m_log.pages.size();
    }

    WindowFixture m_fx;
    EffectLog &m_log = m_fx.log;
};

void TestNewEvent::initTestCase()
{
    QVERIFY(m_fx.isValid());
}

void TestNewEvent::init()
{
    m_fx.init();
    // The canned replies hold events of every magnitude: none falls below the list's threshold,
    // which alerts follow unless a rule says otherwise.
    m_fx.store(QStringLiteral("Soglia"), QStringLiteral("0.0"));
    // They happened on the morning of 24 May 2016, each less than an hour before the monitor's
    // refreshes: each new one is announced.
    m_fx.setClock(utc(6, 30));
}

void TestNewEvent::cleanup()
{
    m_fx.cleanup();
}

void TestNewEvent::putCompanion(const QString &name)
{
    QFile file(folder() + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

QStringList TestNewEvent::markedPlaces()
{
    auto *list = m_fx.child<EventListView>("List1");
    QStringList places;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        if (list->isMarked(row))
            places << list->model()->index(row, 0).data().toString().left(37).trimmed();
    }
    return places;
}

void TestNewEvent::firstRefreshOnlyRemembers()
{
    m_fx.server->enqueueBody(kHeader + kNorcia + kVisso);
    makeWindow();
    QVERIFY(m_fx.window->planner().lastEventTime().isEmpty());
    refresh();
    QCOMPARE(m_fx.window->planner().lastEventTime(), QStringLiteral("24/05/2016 10.40.17"));
    QCOMPARE(m_fx.window->planner().announceText(), kNorciaSentence);
    QCOMPARE(effectCount(), 0);
    QVERIFY(!child<QTimer>("Timer2")->isActive());
}

void TestNewEvent::changedNewestIsAnnouncedOnce()
{
    m_fx.server->enqueueBody(kHeader + kNorcia + kVisso);
    m_fx.server->enqueueBody(kHeader + kAmatrice + kNorcia + kVisso);
    makeWindow();
    refresh();
    refresh();

    // The on-line page is the voice of a first run: the sentence goes there spelled out.
    QCOMPARE(m_log.pages.size(), 1);
    const QString spoken = QStringLiteral(
        "rilevato alle 11 e 15 un evento sismico di magnitudo emme elle 4.1 nella zona di "
        "amatrice (ri)");
    QCOMPARE(m_fx.window->planner().announceText(), spoken);
    const QUrl link(
        QUrlQuery(m_log.pages.at(0)).queryItemValue(QStringLiteral("link"), QUrl::FullyDecoded));
    QCOMPARE(QUrlQuery(link).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded), spoken);
    QCOMPARE(m_fx.window->planner().lastEventTime(), QStringLiteral("24/05/2016 11.15.02"));

    // The same newest event again: nothing more.
    refresh();
    refresh();
    QCOMPARE(effectCount(), 1);
    QCOMPARE(m_fx.window->planner().announceText(), kAmatriceSentence);
}

void TestNewEvent::olderOrSmallerNewestIsNew_data()
{
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<int>("announcements");

    QTest::newRow("newest dropped, older first") << kHeader + kVisso << 1;
    QTest::newRow("smaller, newer event first")
        << kHeader + eventLine("2016-05-24T09:00:00", "0.8", "Cascia (PG)") + kNorcia << 1;
    // Events are told apart by their EventID, not by their time.
    QTest::newRow("same second, another EventID")
        << kHeader + eventLine("2016-05-24T08:40:17.99", "1.0", "Preci (PG)") << 1;
    QTest::newRow("same EventID, moved")
        << kHeader + kNorcia.left(kNorcia.indexOf('|')) +
               "|2016-05-24T08:41:00|42.70|13.25|8.1|AUTH||||ML|2.4|AUTH|Norcia (PG)\n"
        << 0;
    QTest::newRow("no events") << kHeader << 0;
    QTest::newRow("first line unreadable: the next one is read")
        << kHeader + "broken|line\n" + kAmatrice << 1;
}

void TestNewEvent::olderOrSmallerNewestIsNew()
{
    QFETCH(QByteArray, second);
    QFETCH(int, announcements);
    m_fx.server->enqueueBody(kHeader + kNorcia);
    m_fx.server->enqueueBody(second);
    makeWindow();
    refresh();
    refresh();
    QCOMPARE(m_log.pages.size(), announcements);
}

void TestNewEvent::filteredNewestStillAnnounced()
{
    m_fx.server->enqueueBody(kHeader + kNorcia);
    m_fx.server->enqueueBody(kHeader + kAmatrice + kNorcia);
    makeWindow();
    child<QLineEdit>("Text3")->setText(QStringLiteral("Norcia"));
    refresh();
    refresh();
    QCOMPARE(m_fx.window->cycle()->hiddenList(1).size(), 1);
    QCOMPARE(m_log.pages.size(), 1);
}

void TestNewEvent::unreachableSpeechPageSoundsTheAlarm()
{
    m_fx.server->enqueueBody(kHeader + kNorcia);
    m_fx.server->enqueueBody(kHeader + kAmatrice + kNorcia);
    makeWindow();
    m_log.speechFails = true;
    refresh();
    refresh();
    QCOMPARE(m_log.pages.size(), 1);
    QCOMPARE(m_log.sounds, QStringList{m_fx.programFolder() + QStringLiteral("/sisma.wav")});
    // The caption tells of the event; the history of the voice.
    QCOMPARE(m_fx.status(), kAmatriceLine);
    const QStringList said = m_fx.historyEntries().filter(
        timed(QStringLiteral("Voce on-line non disponibile: al suo posto l'allarme")));
    QCOMPARE(said.size(), 1);
}

void TestNewEvent::failingVoiceGoesToHistoryOnce_data()
{
    QTest::addColumn<QString>("voice"); // the voice menu's entry checked; empty: none
    QTest::addColumn<bool>("speechFails");
    QTest::addColumn<bool>("startFails");
    QTest::addColumn<QString>("soundFailure");
    QTest::addColumn<bool>("soundFailsLater");
    QTest::addColumn<QStringList>("noted"); // the history's lines about the voice, in order

    const QString file = QStringLiteral("file /opt/tremoria/sisma.wav non riproducibile");
    QTest::newRow("on-line voice fails, the alarm starts")
        << "asvg" << true << false << QString() << false
        << QStringList{"Voce on-line non disponibile: al suo posto l'allarme"};
    QTest::newRow("on-line voice fails, no audio device")
        << "asvg" << true << false << "nessun dispositivo audio" << false
        << QStringList{"Voce on-line non disponibile; allarme non riprodotto: nessun dispositivo "
                       "audio; segnale acustico"};
    QTest::newRow("on-line voice fails, the alarm fails later")
        << "asvg" << true << false << file << true
        << QStringList{"Voce on-line non disponibile: al suo posto l'allarme",
                       "allarme non riprodotto: " + file + "; segnale acustico"};
    QTest::newRow("the alarm alone, no audio device")
        << "" << false << false << "nessun dispositivo audio" << false
        << QStringList{"allarme non riprodotto: nessun dispositivo audio; segnale acustico"};
    QTest::newRow("the alarm alone fails later")
        << "" << false << false << file << true
        << QStringList{"allarme non riprodotto: " + file + "; segnale acustico"};
    QTest::newRow("speech program cannot start") << "AttVoc5" << false << true << QString() << false
                                                 << QStringList{"Impossibile avviare Parlon5.exe"};
}

void TestNewEvent::failingVoiceGoesToHistoryOnce()
{
    QFETCH(QString, voice);
    QFETCH(bool, speechFails);
    QFETCH(bool, startFails);
    QFETCH(QString, soundFailure);
    QFETCH(bool, soundFailsLater);
    QFETCH(QStringList, noted);

    const QByteArray preci = eventLine("2016-05-24T09:30:00", "3.0", "Preci (PG)");
    m_fx.server->enqueueBody(kHeader + kVisso);
    m_fx.server->enqueueBody(kHeader + kAmatrice + kVisso);
    m_fx.server->enqueueBody(kHeader + preci + kAmatrice + kVisso);
    // Only where it is the voice: present, it would take over from an on-line voice that failed
    // twice.
    if (voice == QLatin1String("AttVoc5"))
        putCompanion(QStringLiteral("Parlon5.exe"));
    makeWindow();
    for (const char *entry : {"AttVoc5", "AttVoc4", "asvg"})
        child<QAction>(entry)->setChecked(voice == QLatin1String(entry));
    m_log.speechFails = speechFails;
    m_log.startFails = startFails;
    m_log.soundFailure = soundFailure;
    m_log.soundFailsLater = soundFailsLater;

    // The history's lines but those of the refresh itself and of the events.
    const auto notedLines = [this] {
        static const QRegularExpression timedLine(QStringLiteral(R"(^\d\d:\d\d:\d\d - (.*)$)"));
        QStringList lines;
        for (const QString &line : m_fx.historyEntries()) {
            const QString text = timedLine.match(line).captured(1);
            if (!text.isEmpty() && text != QLatin1String("Dati ricevuti") &&
                !text.startsWith(QLatin1String("Nuovo evento: ")))
                lines << text;
        }
        return lines;
    };
    refresh();
    refresh();
    QTRY_COMPARE_WITH_TIMEOUT(notedLines(), noted, scaledMs(5000));
    QCOMPARE(m_fx.status(), kAmatriceLine);
    for (const QString &line : noted)
        QCOMPARE(m_fx.historyEntries().filter(timed(line)).size(), 1);

    // Another event, the same failures: the caption tells of it, the history has nothing new.
    refresh();
    QCOMPARE(m_fx.status(), QStringLiteral("Nuovo evento: M 3.0 Preci (PG)"));
    if (soundFailsLater)
        QTRY_COMPARE_WITH_TIMEOUT(m_log.sounds.size(), 2, scaledMs(5000));
    QCoreApplication::processEvents();
    QCOMPARE(notedLines(), noted);
    QCOMPARE(m_fx.status(), QStringLiteral("Nuovo evento: M 3.0 Preci (PG)"));
    QVERIFY(m_fx.history().filter(QStringLiteral("suonato")).isEmpty());
}

void TestNewEvent::onlineVoiceFailingTwiceGivesWayToLocalVoice_data()
{
    QTest::addColumn<QStringList>("companions");
    QTest::addColumn<QString>("local"); // the speech program that takes over; empty: none

    QTest::newRow("Parlon5") << QStringList{"Parlon5.exe", "Parlon4.exe"} << "Parlon5.exe";
    QTest::newRow("Parlon4 alone") << QStringList{"Parlon4.exe"} << "Parlon4.exe";
    QTest::newRow("no speech program") << QStringList() << QString();
}

void TestNewEvent::onlineVoiceFailingTwiceGivesWayToLocalVoice()
{
    // The on-line voice, on the site set, fails at the first two events: each time the alarm
    // sounds. The events after are spoken by the local voice, and the history says so once;
    // without one the alarm goes on.
    QFETCH(QStringList, companions);
    QFETCH(QString, local);
    const QByteArray preci = eventLine("2016-05-24T09:30:00", "3.0", "Preci (PG)");
    const QByteArray cascia = eventLine("2016-05-24T09:45:00", "2.8", "Cascia (PG)");
    const QByteArray arquata = eventLine("2016-05-24T10:00:00", "3.3", "Arquata del Tronto (AP)");
    QByteArray reply = kHeader + kVisso;
    m_fx.server->enqueueBody(reply);
    for (const QByteArray &event : {kAmatrice, preci, cascia, arquata}) {
        reply.insert(kHeader.size(), event);
        m_fx.server->enqueueBody(reply);
    }
    for (const QString &companion : companions)
        putCompanion(companion);
    m_fx.store(QStringLiteral("ServizioVoce"), QStringLiteral("http://127.0.0.1:8123"));
    makeWindow();
    m_log.speechFails = true;
    for (int i = 0; i < 5; ++i)
        refresh();

    const QStringList later = {
        QStringLiteral("Rilevato alle 11 e 45 un evento sismico di magnitudo ML 2.8 nella zona "
                       "di Cascia (PG)"),
        QStringLiteral("Rilevato alle 12 e 0 un evento sismico di magnitudo ML 3.3 nella zona "
                       "di Arquata del Tronto (AP)")};
    QStringList spoken;
    for (const auto &[program, text] : std::as_const(m_log.started))
        spoken << program.mid(folder().size()) + QLatin1Char(' ') + text;
    QStringList expected;
    for (const QString &sentence : later)
        if (!local.isEmpty())
            expected << local + QLatin1Char(' ') + sentence;
    QCOMPARE(spoken, expected);
    QCOMPARE(m_log.pages.size(), local.isEmpty() ? 4 : 2);
    QCOMPARE(m_log.sounds.size(), local.isEmpty() ? 4 : 2);
    for (const QUrl &page : std::as_const(m_log.pages))
        QCOMPARE(page.adjusted(QUrl::RemovePath | QUrl::RemoveQuery),
                 QUrl(QStringLiteral("http://127.0.0.1:8123")));
    const QStringList said = m_fx.historyEntries().filter(
        timed(QStringLiteral("Voce on-line non riuscita due volte: da ora parla la voce locale")));
    QCOMPARE(said.size(), local.isEmpty() ? 0 : 1);
    QCOMPARE(m_fx.status(), QStringLiteral("Nuovo evento: M 3.3 Arquata del Tronto (AP)"));
}

void TestNewEvent::olderEventsListedWithoutAlert_data()
{
    QTest::addColumn<QList<QDateTime>>("times"); // of the refreshes, UTC
    QTest::addColumn<QByteArrayList>("replies"); // empty: the service fails
    QTest::addColumn<int>("notified");
    QTest::addColumn<QStringList>("marked"); // the places of the rows drawn as new
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("older"); // the history's line about older events; empty: none

    const QByteArray early = eventLine("2016-05-24T07:00:00", "2.0", "Ussita (MC)");
    QTest::newRow("an old event beside a new one")
        << QList<QDateTime>{utc(10), utc(10, 6)}
        << QByteArrayList{kHeader + kVisso, kHeader + kAmatrice + kNorcia + kVisso} << 1
        << QStringList{"Amatrice", "3 km NE Norcia"} << kAmatriceLine
        << "1 evento pi\u00f9 vecchio entrato nell'elenco, senza avviso";
    QTest::newRow("old events only")
        << QList<QDateTime>{utc(10), utc(10, 6)}
        << QByteArrayList{kHeader + kVisso, kHeader + kNorcia + early + kVisso} << 0
        << QStringList{"3 km NE Norcia", "Ussita"}
        << "2 eventi pi\u00f9 vecchi entrati nell'elenco, senza avviso"
        << "2 eventi pi\u00f9 vecchi entrati nell'elenco, senza avviso";
    QTest::newRow("an empty first reply is the first refresh")
        << QList<QDateTime>{utc(9), utc(9, 20)} << QByteArrayList{kHeader, kHeader + kAmatrice} << 1
        << QStringList{"Amatrice"} << kAmatriceLine << QString();
    // The refresh at 09:50 fails: the last one read was at 05:00, and Norcia (08:40) is new.
    QTest::newRow("a failed refresh is not the previous one")
        << QList<QDateTime>{utc(5), utc(9, 50), utc(10)}
        << QByteArrayList{kHeader + kVisso, QByteArray(), kHeader + kNorcia + kVisso} << 1
        << QStringList{"3 km NE Norcia"} << "Nuovo evento: M 2.3 3 km NE Norcia (PG)" << QString();
}

void TestNewEvent::olderEventsListedWithoutAlert()
{
    QFETCH(QList<QDateTime>, times);
    QFETCH(QByteArrayList, replies);
    QFETCH(int, notified);
    QFETCH(QStringList, marked);
    QFETCH(QString, caption);
    QFETCH(QString, older);

    for (const QByteArray &reply : replies) {
        if (reply.isEmpty())
            m_fx.server->enqueue({500, "Internal Server Error", QByteArray()});
        else
            m_fx.server->enqueueBody(reply);
    }
    makeWindow();
    for (const QDateTime &time : times) {
        m_fx.setClock(time);
        refresh();
    }
    QCOMPARE(m_log.notifications.size(), notified);
    QCOMPARE(m_log.pages.size(), notified > 0 ? 1 : 0);
    QCOMPARE(child<QTimer>("Timer2")->isActive(), notified > 0);
    QCOMPARE(markedPlaces(), marked);
    QCOMPARE(m_fx.status(), caption);
    const QStringList olderLines =
        m_fx.history().filter(QRegularExpression(QStringLiteral("senza avviso$")));
    QCOMPARE(olderLines, older.isEmpty() ? QStringList() : QStringList{older});
}

void TestNewEvent::speechProgramGetsTheSentence()
{
    const QByteArray hostile = eventLine("2016-05-24T09:15:02", "4.1",
                                         "Ca' \"Nova\"; rm -rf ~ && $(touch x) `id` > y (RI)");
    m_fx.server->enqueueBody(kHeader + kNorcia);
    m_fx.server->enqueueBody(kHeader + hostile);
    putCompanion(QStringLiteral("Parlon5.exe"));
    SettingsStore store;
    store.write(QStringLiteral("AttVoc5"), QStringLiteral("True"));
    store.sync();
    makeWindow();
    refresh();
    refresh();

    const QString sentence = QStringLiteral(
        "Rilevato alle 11 e 15 un evento sismico di magnitudo ML 4.1 nella zona di Cà \"Nova\"; "
        "rm -rf ~ && $(touch x) `id` > y (RI)");
    QCOMPARE(m_log.started.size(), 1);
    QCOMPARE(m_log.started.at(0).first, folder() + QStringLiteral("Parlon5.exe"));
    QCOMPARE(m_log.started.at(0).second, sentence);
    // A speech program leaves the sentence as it was.
    QCOMPARE(m_fx.window->planner().announceText(), sentence);
    QVERIFY(m_log.pages.isEmpty());
    QVERIFY(m_log.sounds.isEmpty());
}

void TestNewEvent::messageNeedsSwitchAndProgram_data()
{
    QTest::addColumn<bool>("switchedOn");
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("removedAfterStart");
    QTest::addColumn<bool>("sent");

    QTest::newRow("on, present") << true << true << false << true;
    QTest::newRow("on, removed after start") << true << true << true << false;
    QTest::newRow("on, absent") << true << false << false << false;
    QTest::newRow("off, present") << false << true << false << false;
}

void TestNewEvent::messageNeedsSwitchAndProgram()
{
    QFETCH(bool, switchedOn);
    QFETCH(bool, present);
    QFETCH(bool, removedAfterStart);
    QFETCH(bool, sent);

    m_fx.server->enqueueBody(kHeader + kVisso);
    m_fx.server->enqueueBody(kHeader + kNorcia + kVisso);
    if (present)
        putCompanion(QStringLiteral("Textel.exe"));
    SettingsStore store;
    store.write(QStringLiteral("AttSms"),
                switchedOn ? QStringLiteral("True") : QStringLiteral("False"));
    store.sync();
    makeWindow();
    if (removedAfterStart)
        QFile::remove(folder() + QStringLiteral("Textel.exe"));
    refresh();
    refresh();

    QCOMPARE(m_log.pages.size(), 1);
    if (!sent) {
        QVERIFY(m_log.started.isEmpty());
        return;
    }
    QCOMPARE(m_log.started.size(), 1);
    QCOMPARE(m_log.started.at(0).first, folder() + QStringLiteral("Textel.exe"));
    QCOMPARE(m_log.started.at(0).second,
             QStringLiteral("Zona: 3 km NE Norcia (PG)|Data: 24/05/2016-10.40.17|Ml: ML 2.3|"
                            "Prof: 9.2km|Coor: 42.6775-13.2575|"));
}

void TestNewEvent::companionArgumentsAreClean_data()
{
    QTest::addColumn<QByteArray>("place");
    QTest::addColumn<bool>("startFails");
    QTest::addColumn<QString>("zone"); // how the message begins
    QTest::addColumn<QString>("status");

    QTest::newRow("NUL and escapes") << QByteArray("before\0after \x1b[2J\x01(RI)", 23) << false
                                     << "Zona: beforeafter [2J(RI)|Data: "
                                     << "";
    QTest::newRow("a place of 200 KiB")
        << "Amatrice " + QByteArray(200 * 1024, 'x') << false << "Zona: Amatrice xxx"
        << "";
    QTest::newRow("programs that cannot start")
        << QByteArray("Amatrice (RI)") << true << "Zona: Amatrice (RI)|"
        << "^\\d\\d:\\d\\d:\\d\\d - Impossibile avviare (Parlon5|Textel)\\.exe$";
}

void TestNewEvent::companionArgumentsAreClean()
{
    QFETCH(QByteArray, place);
    QFETCH(bool, startFails);
    QFETCH(QString, zone);
    QFETCH(QString, status);

    m_fx.server->enqueueBody(kHeader + kNorcia);
    // Built here: eventLine() would end the place at its NUL.
    m_fx.server->enqueueBody(kHeader +
                             "20160524091502|2016-05-24T09:15:02|42.6775|13.2575|9.2|"
                             "AUTH||||ML|4.1|AUTH|" +
                             place + "\n" + kNorcia);
    putCompanion(QStringLiteral("Parlon5.exe"));
    putCompanion(QStringLiteral("Textel.exe"));
    m_fx.store(QStringLiteral("AttVoc5"), QStringLiteral("True"));
    m_fx.store(QStringLiteral("AttSms"), QStringLiteral("True"));
    makeWindow();
    m_log.startFails = startFails;
    refresh();
    refresh();

    // Both programs are asked for, whether they start or not.
    QCOMPARE(m_log.started.size(), 2);
    for (const auto &[program, argument] : std::as_const(m_log.started)) {
        QVERIFY(argument.size() <= 4096);
        QVERIFY2(std::none_of(argument.begin(), argument.end(),
                              [](QChar c) { return c.category() == QChar::Other_Control; }),
                 qPrintable(program));
    }
    QVERIFY2(m_log.started.at(1).second.startsWith(zone), qPrintable(m_log.started.at(1).second));
    if (place.size() > 4096)
        QCOMPARE(m_log.started.at(1).second.size(), 4096);
    const QStringList said = m_fx.historyEntries();
    const QStringList failures = said.filter(QStringLiteral("Impossibile avviare"));
    if (status.isEmpty())
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(" / ")));
    else
        QVERIFY2(said.filter(QRegularExpression(status)).size() == 2, qPrintable(said.join(" / ")));
}

void TestNewEvent::autoTurnsTheListRed()
{
    m_fx.server->enqueueBody(kHeader + kVisso);
    m_fx.server->enqueueBody(kHeader + kNorcia + kVisso);
    m_fx.server->enqueueBody(kHeader + kAmatrice + kNorcia + kVisso);
    makeWindow();
    auto *list = child<QListView>("List1");
    auto *timer2 = child<QTimer>("Timer2");
    const auto colour = [list] { return list->palette().color(QPalette::Base); };
    QCOMPARE(colour(), QColor(192, 255, 255));

    refresh();
    refresh();
    QCOMPARE(colour(), QColor(255, 192, 192));
    QVERIFY(timer2->isActive());
    QCOMPARE(timer2->interval(), 10000);
    m_fx.window->mapRequests()->onTimer2Tick();
    QVERIFY(!timer2->isActive());
    QCOMPARE(colour(), QColor(192, 255, 255));

    child<QCheckBox>("Check1")->setChecked(false);
    refresh();
    QCOMPARE(m_log.pages.size(), 2);
    QCOMPARE(colour(), QColor(192, 255, 255));
    QVERIFY(!timer2->isActive());
}

void TestNewEvent::voiceMenuIsExclusive_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("checked"); // the entries left checked, in menu order

    QTest::newRow("none") << QStringList{} << "asvg";
    QTest::newRow("Sapi 5") << QStringList{"AttVoc5"} << "AttVoc5";
    QTest::newRow("Sapi 5 then page") << QStringList{"AttVoc5", "asvg"} << "asvg";
    QTest::newRow("page again") << QStringList{"AttVoc5", "asvg", "asvg"} << "";
    QTest::newRow("Sapi 4 twice") << QStringList{"AttVoc4", "AttVoc4"} << "";
    QTest::newRow("Sapi 4 then 5") << QStringList{"AttVoc4", "AttVoc5"} << "AttVoc5";
}

void TestNewEvent::voiceMenuIsExclusive()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, checked);
    makeWindow();
    for (const QString &name : clicks)
        child<QAction>(qPrintable(name))->trigger();
    QStringList marks;
    for (const char *name : {"AttVoc5", "AttVoc4", "asvg"}) {
        if (child<QAction>(name)->isChecked())
            marks.append(QLatin1String(name));
    }
    QCOMPARE(marks.join(QLatin1Char(' ')), checked);
}

void TestNewEvent::tryVoiceBeforeFirstEvent_data()
{
    QTest::addColumn<QString>("voice");
    QTest::addColumn<QString>("expected");

    QTest::newRow("page") << "asvg"
                          << "page";
    QTest::newRow("nothing checked") << ""
                                     << "sound";
    QTest::newRow("Sapi 4 without its program") << "AttVoc4"
                                                << "sound";
    QTest::newRow("Sapi 5 with its program") << "AttVoc5"
                                             << "program";
}

void TestNewEvent::tryVoiceBeforeFirstEvent()
{
    QFETCH(QString, voice);
    QFETCH(QString, expected);
    putCompanion(QStringLiteral("Parlon5.exe"));
    makeWindow();
    child<QAction>("asvg")->setChecked(false);
    if (!voice.isEmpty())
        child<QAction>(qPrintable(voice))->setChecked(true);
    child<QAction>("psvg")->trigger();

    QCOMPARE(effectCount(), 1);
    if (expected == QLatin1String("page")) {
        const QUrl link(QUrlQuery(m_log.pages.value(0))
                            .queryItemValue(QStringLiteral("link"), QUrl::FullyDecoded));
        QVERIFY(link.toString().endsWith(QStringLiteral("&text=")));
    } else if (expected == QLatin1String("sound")) {
        QCOMPARE(m_log.sounds.value(0), m_fx.programFolder() + QStringLiteral("/sisma.wav"));
    } else {
        QCOMPARE(m_log.started.value(0).second, QString());
    }
}

void TestNewEvent::configurationEntries()
{
    makeWindow();
    child<QAction>("Config5")->trigger();
    child<QAction>("Config4")->trigger();
    child<QAction>("ConfSms")->trigger();
    QCOMPARE(m_log.started.size(), 3);
    QCOMPARE(m_log.started.at(0), qMakePair(folder() + "Parlon5.exe", QStringLiteral("Configura")));
    QCOMPARE(m_log.started.at(1), qMakePair(folder() + "Parlon4.exe", QStringLiteral("Configura")));
    QCOMPARE(m_log.started.at(2), qMakePair(folder() + "Textel.exe", QStringLiteral("Configura")));

    auto *sms = child<QAction>("AttSms");
    const bool before = sms->isChecked();
    sms->trigger();
    QCOMPARE(sms->isChecked(), !before);
    sms->trigger();
    QCOMPARE(sms->isChecked(), before);
}

void TestNewEvent::helpAndLinks()
{
    makeWindow();
    child<QAction>("Aiuto")->trigger();
    child<QAction>("Utilita")->trigger();
    child<QAction>("VaiSito")->trigger();
    QCOMPARE(m_log.opened.size(), 3);
    QCOMPARE(m_log.opened.at(0), QUrl::fromLocalFile(m_fx.programFolder() + "/Aiuto.txt"));
    QCOMPARE(m_log.opened.at(1).path(), QStringLiteral("/wiki/Categoria:Sismologia"));
    const QUrl site = m_log.opened.at(2);
    QCOMPARE(site.path(), QStringLiteral("/ftp/"));
    QCOMPARE(QUrlQuery(site).queryItemValue(QStringLiteral("prog")), QStringLiteral("Tremoria"));
    QCOMPARE(QUrlQuery(site).queryItemValue(QStringLiteral("ver")),
             QStringLiteral(TREMORIA_VERSION));
    QCOMPARE(site.host(), child<QAction>("VaiSito")->text());
}

void TestNewEvent::desktopWithoutProgramSaysSo_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("message");
    QTest::newRow("encyclopedia")
        << "Utilita"
        << "Nessun browser per aprire http://it.wikipedia.org/wiki/Categoria:Sismologia";
}

void TestNewEvent::desktopWithoutProgramSaysSo()
{
    QFETCH(QString, entry);
    QFETCH(QString, message);
    makeWindow();
    m_log.openFails = true;
    child<QAction>(qPrintable(entry))->trigger();
    QCOMPARE(child<QLabel>("Label2_0")->text(), message);
}

void TestNewEvent::everyNewEventOnce_data()
{
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QStringList>("spoken");   // the speech program's texts, in order
    QTest::addColumn<QStringList>("notified"); // the summaries of the notifications
    QTest::addColumn<QStringList>("marked");   // the places of the rows drawn as new

    const QByteArray f1 = eventLine("2016-05-24T10:00:00", "1.9", "Cascia (PG)");
    const QByteArray f2 = eventLine("2016-05-24T10:30:00", "2.7", "Ussita (MC)");
    const QByteArray f3 = eventLine("2016-05-24T11:00:00", "3.3", "Preci (PG)");
    QTest::newRow("two new events, strongest first")
        << kHeader + kAmatrice + kNorcia << QStringList{kAmatriceSentence, kNorciaSentence}
        << QStringList{"M 4.1 \u00b7 Amatrice (RI)", "M 2.3 \u00b7 3 km NE Norcia (PG)"}
        << QStringList{"Amatrice", "3 km NE Norcia"};
    QTest::newRow("five new events: the strongest three, then the others")
        << kHeader + f3 + f2 + f1 + kAmatrice + kNorcia
        << QStringList{kAmatriceSentence,
                       "Rilevato alle 13 e 0 un evento sismico di magnitudo ML 3.3 nella zona di "
                       "Preci (PG)",
                       "Rilevato alle 12 e 30 un evento sismico di magnitudo ML 2.7 nella zona di "
                       "Ussita (MC)",
                       "Altri 2 nuovi eventi, il pi\u00f9 forte magnitudo ML 2.3 nella zona di 3 "
                       "km "
                       "NE Norcia (PG)"}
        << QStringList{"M 4.1 \u00b7 Amatrice (RI)", "M 3.3 \u00b7 Preci (PG)",
                       "M 2.7 \u00b7 Ussita (MC)",
                       "Altri 2 nuovi eventi, il pi\u00f9 forte M 2.3 \u00b7 3 km NE Norcia (PG)"}
        << QStringList{"Preci", "Ussita", "Cascia", "Amatrice", "3 km NE Norcia"};
    QTest::newRow("the newest withdrawn: nothing")
        << kHeader + kVisso << QStringList() << QStringList() << QStringList();
}

void TestNewEvent::everyNewEventOnce()
{
    QFETCH(QByteArray, second);
    QFETCH(QStringList, spoken);
    QFETCH(QStringList, notified);
    QFETCH(QStringList, marked);

    m_fx.server->enqueueBody(kHeader + kVisso);
    m_fx.server->enqueueBody(second);
    putCompanion(QStringLiteral("Parlon5.exe"));
    m_fx.store(QStringLiteral("AttVoc5"), QStringLiteral("True"));
    makeWindow();
    refresh();
    refresh();
    QStringList texts;
    for (const auto &start : std::as_const(m_log.started))
        texts << start.second;
    QCOMPARE(texts, spoken);
    QStringList summaries;
    for (const Notification &n : std::as_const(m_log.notifications))
        summaries << n.summary;
    QCOMPARE(summaries, notified);

    // The rows of the new events are marked; the history tells of each notified event and of
    // the others, the caption of the most important.
    QCOMPARE(markedPlaces(), marked);
    const QStringList told = m_fx.history().filter(
        QRegularExpression(QStringLiteral("^(Nuovo evento: |Altri |Un altro )")));
    QCOMPARE(told.size(), notified.size());
    if (!notified.isEmpty())
        QCOMPARE(m_fx.status(), kAmatriceLine);

    // A third refresh with the same reply brings nothing more, and leaves the caption on the
    // most important event.
    const QString caption = m_fx.status();
    refresh();
    QCOMPARE(m_log.started.size(), spoken.size());
    QCOMPARE(m_log.notifications.size(), notified.size());
    QCOMPARE(m_fx.status(), caption);
    QVERIFY(m_fx.child<HistoryBox>("Combo3")->shownText().endsWith(caption));
}

void TestNewEvent::notificationsWithoutServiceOrTray()
{
    // Nothing can show them: the status caption and its history still name the events, and
    // one log line says why, once.
    m_fx.server->enqueueBody(kHeader + kVisso);
    m_fx.server->enqueueBody(kHeader + kAmatrice + kNorcia + kVisso);
    makeWindow();
    m_log.notifyFails = true;
    refresh();
    QTest::ignoreMessage(QtInfoMsg,
                         "no notification service and no tray: new events only in the status");
    refresh();
    QCOMPARE(m_log.notifications.size(), 2);
    QCOMPARE(m_fx.status(), QStringLiteral("Nuovo evento: M 4.1 Amatrice (RI)"));
}

void TestNewEvent::notificationsCanBeSwitchedOff()
{
    m_fx.server->enqueueBody(kHeader + kVisso);
    m_fx.server->enqueueBody(kHeader + kAmatrice + kVisso);
    m_fx.store(QStringLiteral("Notifiche"), QStringLiteral("False"));
    makeWindow();
    refresh();
    refresh();
    QCOMPARE(m_log.pages.size(), 1);
    QVERIFY(m_log.notifications.isEmpty());
}

void TestNewEvent::detailsWithoutAnEventPage()
{
    // The loopback service is not INGV's: its events have no page to open.
    m_fx.server->enqueueBody(kHeader + kVisso);
    m_fx.server->enqueueBody(kHeader + kAmatrice + kVisso);
    makeWindow();
    refresh();
    refresh();
    QCOMPARE(m_log.notifications.size(), 1);
    m_log.chooseAction(m_log.notifications.first().eventId, QStringLiteral("dettagli"));
    QVERIFY(m_log.opened.isEmpty());
    QCOMPARE(m_fx.status(), QStringLiteral("Nessuna pagina dell'evento per questo servizio FDSN"));
}

void TestNewEvent::feltReportFromTheNotification_data()
{
    QTest::addColumn<bool>("ingv");     // the window's service is INGV's
    QTest::addColumn<QString>("asked"); // the questionnaire opened; empty: none

    QTest::newRow("INGV's events") << true
                                   << "https://www.hsit.it/xml-server.php?item=quest&action="
                                      "compile&event_id=%1&output=int";
    QTest::newRow("the loopback service's") << false << "";
}

void TestNewEvent::feltReportFromTheNotification()
{
    // An event whose provider has a questionnaire offers "L'hai sentito?" in its notification,
    // and choosing it opens the questionnaire of that event; without one, nothing is opened and
    // the caption says why.
    QFETCH(bool, ingv);
    QFETCH(QString, asked);
    const QString ingvService = QString::fromLatin1(kDefaultFdsnService);
    m_fx.server->enqueueBody(kHeader + kVisso);
    m_fx.server->enqueueBody(kHeader + kAmatrice + kVisso);
    m_fx.store(QStringLiteral("Gt"), QStringLiteral("Google Earth"));
    makeWindow();
    // The replies come from the loopback service all the same: the alerts are told the events
    // are INGV's, as the window tells them its service.
    if (ingv)
        m_fx.window->alerts()->setService(ingvService);
    refresh();
    refresh();
    QCOMPARE(m_log.notifications.size(), 1);
    const Notification &shown = m_log.notifications.first();
    QCOMPARE(shown.feltReport, ingv);

    // From here on the window names INGV's service; no refresh follows, so nothing asks it.
    if (ingv)
        m_fx.window->cycle()->setService(ingvService);
    const QString before = m_fx.status();
    m_log.chooseAction(shown.eventId, QStringLiteral("sentito"));
    if (ingv) {
        const QString amatrice =
            QString::fromLatin1(fdsnreplies::eventId("2016-05-24T09:15:02.00", "4.1"));
        QCOMPARE(shown.eventId, amatrice);
        QCOMPARE(m_log.opened, QList<QUrl>{QUrl(asked.arg(amatrice))});
        QCOMPARE(m_fx.status(), before);
    } else {
        QVERIFY(m_log.opened.isEmpty());
        QCOMPARE(m_fx.status(),
                 QStringLiteral("Nessun questionario \"L'hai sentito?\" per questo evento"));
    }
    // Neither is a request for the map, which Google Earth would open after Timer3.
    QVERIFY(!child<QTimer>("Timer3")->isActive());
}

QTEST_MAIN(TestNewEvent)
#include "tst_newevent.moc"
