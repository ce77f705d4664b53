#include "alerts/desktopeffects.h"
#include "speechsiteserver.h"
#include "testtime.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <algorithm>

namespace {

QWebEnginePage *enginePage(const WebSpeechPage &speech)
{
    return qobject_cast<QWebEnginePage *>(speech.page());
}

// A stand-in page of the speech site: a sound, a play button whose click runs `onPress`, and
// `more`. What the sound does shows in the title, with the page's query: "ended ?n=2".
QByteArray speechSitePage(const QByteArray &onPress, const QByteArray &more = {})
{
    return "<html><body><audio id='voice' src='/sisma.wav'></audio>"
           "<button id='playButton' onclick=\"" +
           onPress + "\">play</button>" + more +
           "<script>['playing', 'ended', 'error'].forEach(function(type) {"
           "  document.getElementById('voice').addEventListener(type, function() {"
           "    document.title = type + ' ' + location.search; });"
           "});</script></body></html>";
}

const QByteArray kPlay = "document.getElementById('voice').play()";

} // namespace

// The real effects, end to end: a real process, the desktop's opener (a stand-in xdg-open
// first on PATH, under Xvfb), a real sound file, a real browser page.
class TestDesktopEffects : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void programGetsOneVerbatimArgument_data();
    void programGetsOneVerbatimArgument();
    void desktopOpensFiles();
    void desktopFailureIsReported_data();
    void desktopFailureIsReported();
    void soundThatCannotPlayIsReported_data();
    void soundThatCannotPlayIsReported();
    void speechPagePlaysSoundWithoutGesture();
    void speechIsHeardOnlyWhenThePagePlays_data();
    void speechIsHeardOnlyWhenThePagePlays();
    void latePlayIsNotHeard();
    void speechPageReadsNoFilesAndOpensNoWindows();
    void speechWithoutBrowserEngineIsReported();
    void announcementsWaitForEachOther();

private:
    QTemporaryDir m_dir;
};

void TestDesktopEffects::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFile::exists(TESTDATADIR "/stand-ins/xdg-open"));
    qputenv("PATH", TESTDATADIR "/stand-ins:" + qgetenv("PATH"));
}

void TestDesktopEffects::programGetsOneVerbatimArgument_data()
{
    QTest::addColumn<QString>("argument");
    QTest::newRow("message") << "Zona: Cà \"Nova\" (RI)|Data: 24/05/2016-10.40.17|";
    QTest::newRow("shell words") << "a; touch pwned && $(touch pwned) `touch pwned` | cat > x";
    QTest::newRow("quotes and spaces") << "  'single' \"double\"  \\ ";
    QTest::newRow("empty") << "";
}

void TestDesktopEffects::programGetsOneVerbatimArgument()
{
    QFETCH(QString, argument);
    const QString log = m_dir.filePath(QStringLiteral("args.log"));
    QFile::remove(log);
    qputenv("TREMORIA_ARGS_LOG", QFile::encodeName(log));

    ProcessLauncher launcher;
    QVERIFY(launcher.start(QStringLiteral(TESTDATADIR "/stand-ins/record-args.py"), argument));
    QTRY_VERIFY_WITH_TIMEOUT(QFile(log).size() > 0, scaledMs(10000));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray args =
        QJsonDocument::fromJson(file.readAll()).object().value("args").toArray();
    QCOMPARE(args.size(), 1);
    QCOMPARE(args.at(0).toString(), argument);
    QVERIFY(!QFile::exists(QStringLiteral("pwned")));
    QVERIFY(!launcher.start(m_dir.filePath(QStringLiteral("missing.exe")), argument));
}

void TestDesktopEffects::desktopOpensFiles()
{
    const QString log = m_dir.filePath(QStringLiteral("opened.log"));
    qputenv("TREMORIA_OPENED_LOG", QFile::encodeName(log));
    const QString help = m_dir.filePath(QStringLiteral("Aiuto.txt"));

    QtDesktopOpener opener;
    int failures = 0;
    opener.setFailureHandler([&failures](const QUrl &) { ++failures; });
    opener.open(QUrl::fromLocalFile(help));
    opener.open(QUrl(QStringLiteral("http://it.wikipedia.org/wiki/Categoria:Sismologia")));
    // xdg-open runs detached: wait for both lines.
    const auto lines = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                   : QStringList();
    };
    QTRY_COMPARE_WITH_TIMEOUT(lines().size(), 2, scaledMs(10000));
    QVERIFY(lines().contains(QUrl::fromLocalFile(help).toString()));
    QVERIFY(lines().contains(QStringLiteral("http://it.wikipedia.org/wiki/Categoria:Sismologia")));
    QCOMPARE(failures, 0);
}

void TestDesktopEffects::desktopFailureIsReported_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QByteArray>("exitCode");
    // xdg-open exits with 3 when no program can open the file, 4 when the action failed.
    QTest::newRow("no program for the file") << "xdg-open" << QByteArray("3");
    QTest::newRow("action failed") << "xdg-open" << QByteArray("4");
    QTest::newRow("no opener at all") << m_dir.filePath("no-such-opener") << QByteArray();
}

void TestDesktopEffects::desktopFailureIsReported()
{
    QFETCH(QString, opener);
    QFETCH(QByteArray, exitCode);
    qputenv("TREMORIA_OPENED_LOG", QFile::encodeName(m_dir.filePath(QStringLiteral("failed.log"))));
    qputenv("TREMORIA_OPENER_EXIT", exitCode);

    QtDesktopOpener desktop(opener);
    QList<QUrl> failed;
    desktop.setFailureHandler([&failed](const QUrl &url) { failed.append(url); });
    const QUrl kml = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("posizione.kml")));
    desktop.open(kml);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, scaledMs(10000));
    QCOMPARE(failed.first(), kml);
    qunsetenv("TREMORIA_OPENER_EXIT");
}
void TestDesktopEffects::soundThatCannotPlayIsReported_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("withPlugin");
    QTest::addColumn<QString>("reason"); // how the reason begins; empty: the sound may play

    const QString wav = QStringLiteral(TREMORIA_DATA "/sisma.wav");
    // This machine has no sound card: the real sound reports it. Where there is one, the
    // sound plays or finds no output.
    const bool soundCard = QFileInfo::exists(QStringLiteral("/dev/snd"));
    QTest::newRow("the alarm file")
        << wav << true << (soundCard ? QString() : "nessun dispositivo audio");
    QTest::newRow("no sound plugin") << wav << false << "lettore audio non trovato";
    QTest::newRow("a missing file")
        << m_dir.filePath("missing.wav") << true
        << "file " + QDir::toNativeSeparators(m_dir.filePath("missing.wav")) + " mancante";
    QTest::newRow("a folder") << m_dir.path() << true
                              << "file " + QDir::toNativeSeparators(m_dir.path()) +
                                     " non leggibile";
    QTest::newRow("not a WAV sound")
        << QStringLiteral(TESTDATADIR "/reply-40.txt") << true
        << "file " + QDir::toNativeSeparators(TESTDATADIR "/reply-40.txt") + " non riproducibile";
}

void TestDesktopEffects::soundThatCannotPlayIsReported()
{
    // The reason comes while play() runs, the program goes on, and a sound played after a
    // failure is tried again.
    QFETCH(QString, file);
    QFETCH(bool, withPlugin);
    QFETCH(QString, reason);
    if (!withPlugin)
        qputenv("TREMORIA_PLUGINS",
                QFile::encodeName(m_dir.filePath(QStringLiteral("no-plugins"))));
    const auto restore = qScopeGuard([] { qunsetenv("TREMORIA_PLUGINS"); });

    EffectSoundPlayer player;
    QStringList reasons;
    player.setFailureHandler([&reasons](const QString &why) { reasons.append(why); });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^no alarm sound: "));
    player.play(file);
    if (reason.isEmpty()) {
        QVERIFY2(reasons.isEmpty() || reasons == QStringList{"nessun dispositivo audio"},
                 qPrintable(reasons.join(" / ")));
        return;
    }
    QCOMPARE(reasons.size(), 1);
    QVERIFY2(reasons.first().startsWith(reason), qPrintable(reasons.first()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^no alarm sound: "));
    player.play(file);
    QCOMPARE(reasons.size(), 2);
    QCOMPARE(reasons.at(1), reasons.at(0));
}

void TestDesktopEffects::speechPagePlaysSoundWithoutGesture()
{
    // The button is pressed by the program, never by a person: the page must still play.
    SpeechSiteServer site;
    QVERIFY(site.startWithSound());
    site.servePage("/voce.html",
                   "<html><body><audio id='voice' src='/sisma.wav'></audio>"
                   "<button id='playButton' onclick=\"document.getElementById('voice')"
                   ".play().catch(function(e) { document.title = e.name; })\">"
                   "play</button><script>"
                   "document.getElementById('voice').addEventListener('playing',"
                   " function() { document.title = 'playing'; });"
                   "</script></body></html>");

    WebSpeechPage speech;
    int failures = 0;
    speech.setFailureHandler([&failures] { ++failures; });
    speech.load(site.pageUrl(QStringLiteral("/voce.html")));
    QTRY_COMPARE_WITH_TIMEOUT(enginePage(speech)->title(), QStringLiteral("playing"),
                              scaledMs(30000));
    QCOMPARE(failures, 0);
}

void TestDesktopEffects::speechIsHeardOnlyWhenThePagePlays_data()
{
    QTest::addColumn<QByteArray>("page"); // ELSEWHERE: a loopback server of another port
    QTest::addColumn<bool>("reachable");  // false: the site refuses connections
    QTest::addColumn<bool>("heard");

    QTest::newRow("plays a real sound") << speechSitePage(kPlay) << true << true;
    QTest::newRow("plays a sound made by script")
        << speechSitePage("var a = new Audio('/sisma.wav'); a.onended = function() {"
                          " document.title = 'ended ' + location.search; }; a.play()")
        << true << true;
    QTest::newRow("the button plays nothing")
        << speechSitePage("document.title = 'pressed'") << true << false;
    QTest::newRow("the sound is missing")
        << speechSitePage("new Audio('/missing.wav').play()") << true << false;
    QTest::newRow("no button") << QByteArray("<html><body>Pagina rinnovata</body></html>") << true
                               << false;
    QTest::newRow("leaves the site as it loads")
        << speechSitePage(kPlay, "<script>location = 'ELSEWHERE/voce.html';</script>") << true
        << false;
    QTest::newRow("leaves the site when pressed")
        << speechSitePage("location = 'ELSEWHERE/voce.html'") << true << false;
    QTest::newRow("the site cannot be reached") << speechSitePage(kPlay) << false << false;
}

void TestDesktopEffects::speechIsHeardOnlyWhenThePagePlays()
{
    // A failure comes once, when the press has had its time to play; a page that plays is heard
    // to its end without one.
    QFETCH(QByteArray, page);
    QFETCH(bool, reachable);
    QFETCH(bool, heard);
    SpeechSiteServer site;
    SpeechSiteServer elsewhere;
    QVERIFY(site.startWithSound() && elsewhere.start());
    FdsnTestServer::Reply notFound{404, "Not Found", "nessun file"};
    site.route("/missing.wav", notFound);
    page.replace("ELSEWHERE", elsewhere.baseUrl().toEncoded());
    site.servePage("/voce.html", page);
    elsewhere.servePage("/voce.html", speechSitePage(kPlay));
    if (!reachable)
        site.stop();

    WebSpeechPage speech;
    // A page that can play has as long as in use; one that cannot fails as soon as it is known.
    if (!heard)
        speech.setPlayWait(100);
    int failures = 0;
    speech.setFailureHandler([&failures] { ++failures; });
    speech.load(site.pageUrl(QStringLiteral("/voce.html?n=1")));
    if (heard)
        QTRY_COMPARE_WITH_TIMEOUT(enginePage(speech)->title(), QStringLiteral("ended ?n=1"),
                                  scaledMs(30000));
    else
        QTRY_COMPARE_WITH_TIMEOUT(failures, 1, scaledMs(30000));
    QCoreApplication::processEvents();
    QCOMPARE(failures, heard ? 0 : 1);
    QVERIFY(elsewhere.targets().isEmpty());
}

void TestDesktopEffects::latePlayIsNotHeard()
{
    // A page that plays long after its time: the announcement fails and its page is closed
    // before it can play; the next announcement has a page of its own, and is heard.
    SpeechSiteServer site;
    QVERIFY(site.startWithSound());
    site.servePage("/voce.html", speechSitePage(kPlay));
    site.servePage("/tardi.html",
                   speechSitePage("document.title = 'pressed'; setTimeout(function() { " + kPlay +
                                  "; }, 5000)"));

    WebSpeechPage speech;
    speech.setPlayWait(100);
    int failures = 0;
    speech.setFailureHandler([&failures] { ++failures; });
    speech.load(site.pageUrl(QStringLiteral("/tardi.html?n=1")));
    const QPointer<QWebEnginePage> late = enginePage(speech);
    QVERIFY(late);
    QTRY_COMPARE_WITH_TIMEOUT(failures, 1, scaledMs(30000));
    QTRY_VERIFY_WITH_TIMEOUT(late.isNull(), scaledMs(5000));

    speech.setPlayWait(WebSpeechPage::kPlayWaitMs);
    speech.load(site.pageUrl(QStringLiteral("/voce.html?n=2")));
    QTRY_COMPARE_WITH_TIMEOUT(enginePage(speech)->title(), QStringLiteral("ended ?n=2"),
                              scaledMs(30000));
    QCOMPARE(failures, 1);
}

void TestDesktopEffects::speechPageReadsNoFilesAndOpensNoWindows()
{
    // The page tries a local file and a window of another site, tells the site what it got, and
    // plays: it is heard, and got nothing.
    SpeechSiteServer site;
    SpeechSiteServer elsewhere;
    QVERIFY(site.startWithSound() && elsewhere.start());
    const QByteArray tries =
        "<script>function tell(what) { new Image().src = '/told?' + what; }"
        "var w = window.open('" +
        elsewhere.baseUrl().toEncoded() +
        "/finestra.html');"
        "fetch('file:///etc/passwd').then(function(r) { return r.text(); }).then("
        "  function(t) { tell((w ? 'window' : 'nowindow') + '+read' + t.length); },"
        "  function() { tell((w ? 'window' : 'nowindow') + '+unread'); });"
        "</script>";
    site.servePage("/voce.html", speechSitePage(kPlay, tries));

    WebSpeechPage speech;
    int failures = 0;
    speech.setFailureHandler([&failures] { ++failures; });
    speech.load(site.pageUrl(QStringLiteral("/voce.html?n=1")));
    const auto told = [&site] {
        const QList<QByteArray> targets = site.targets();
        const auto at = std::find_if(targets.cbegin(), targets.cend(),
                                     [](const QByteArray &t) { return t.startsWith("/told?"); });
        return at == targets.cend() ? QByteArray() : *at;
    };
    QTRY_COMPARE_WITH_TIMEOUT(told(), QByteArray("/told?nowindow+unread"), scaledMs(30000));
    QTRY_COMPARE_WITH_TIMEOUT(enginePage(speech)->title(), QStringLiteral("ended ?n=1"),
                              scaledMs(30000));
    QCOMPARE(failures, 0);
    QVERIFY(elsewhere.targets().isEmpty());
    // Nothing of the page is kept after the run.
    QVERIFY(enginePage(speech)->profile()->isOffTheRecord());
}

void TestDesktopEffects::speechWithoutBrowserEngineIsReported()
{
    // Every announcement made while the engine's plugin cannot be loaded is reported, so that
    // it is heard another way; the engine is looked for again at the next one.
    qputenv("TREMORIA_PLUGINS", QFile::encodeName(m_dir.filePath(QStringLiteral("no-plugins"))));
    const auto restore = qScopeGuard([] { qunsetenv("TREMORIA_PLUGINS"); });
    WebSpeechPage speech;
    int failures = 0;
    speech.setFailureHandler([&failures] { ++failures; });
    speech.load(QUrl(QStringLiteral("http://127.0.0.1:9/voce.html")));
    QCOMPARE(failures, 1);
    speech.load(QUrl(QStringLiteral("http://127.0.0.1:9/voce.html")));
    QCOMPARE(failures, 2);
    QVERIFY(!speech.page());
}

void TestDesktopEffects::announcementsWaitForEachOther()
{
    // Two announcements in a row: the second page is loaded once the first has played to its
    // end, so neither cuts the other off.
    SpeechSiteServer site;
    QVERIFY(site.startWithSound());
    site.servePage("/voce.html", "<html><body><audio id='voice' src='/sisma.wav'></audio>"
                                 "<button id='playButton' "
                                 "onclick=\"document.getElementById('voice').play()\">play</button>"
                                 "<script>var v = document.getElementById('voice');"
                                 "v.addEventListener('playing', function() {"
                                 " document.title = 'playing ' + location.search; });"
                                 "v.addEventListener('ended', function() {"
                                 " document.title = 'ended ' + location.search; });"
                                 "</script></body></html>");

    WebSpeechPage speech;
    QStringList titles;
    speech.load(site.pageUrl(QStringLiteral("/voce.html?n=1")));
    connect(enginePage(speech), &QWebEnginePage::titleChanged, this,
            [&titles](const QString &title) {
                if (title.startsWith(QLatin1String("playing")) ||
                    title.startsWith(QLatin1String("ended")))
                    titles << title;
            });
    speech.load(site.pageUrl(QStringLiteral("/voce.html?n=2")));
    QTRY_COMPARE_WITH_TIMEOUT(titles.size(), 4, scaledMs(30000));
    QCOMPARE(titles, (QStringList{"playing ?n=1", "ended ?n=1", "playing ?n=2", "ended ?n=2"}));
}

QTEST_MAIN(TestDesktopEffects)
#include "tst_desktopeffects.moc"
