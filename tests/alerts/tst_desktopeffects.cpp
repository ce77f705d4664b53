#include "alerts/desktopeffects.h"
#include "fdsntestserver.h"
#include "testtime.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>

namespace {

QWebEnginePage *enginePage(const WebSpeechPage &speech)
{
    return qobject_cast<QWebEnginePage *>(speech.page());
}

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
    void speechPagePressesPlayOnEveryLoad();
    void speechPagePlaysSoundWithoutGesture();
    void speechPageFailureIsReported();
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

void TestDesktopEffects::speechPagePressesPlayOnEveryLoad()
{
    const QString page = m_dir.filePath(QStringLiteral("speech.html"));
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html><body><button id='playButton' "
               "onclick=\"document.title = 'played ' + location.search\">play</button>"
               "</body></html>");
    file.close();

    WebSpeechPage speech;
    QUrl first = QUrl::fromLocalFile(page);
    first.setQuery(QStringLiteral("n=1"));
    speech.load(first);
    QWebEnginePage *browser = enginePage(speech);
    QVERIFY(browser);
    QTRY_COMPARE_WITH_TIMEOUT(browser->title(), QStringLiteral("played ?n=1"), scaledMs(30000));

    QUrl second = first;
    second.setQuery(QStringLiteral("n=2"));
    speech.load(second);
    QCOMPARE(enginePage(speech), browser);
    QTRY_COMPARE_WITH_TIMEOUT(browser->title(), QStringLiteral("played ?n=2"), scaledMs(30000));
}

void TestDesktopEffects::speechPagePlaysSoundWithoutGesture()
{
    // The button is pressed by the program, never by a person: the page must still play.
    QFile wav(QStringLiteral(TREMORIA_DATA "/sisma.wav"));
    QVERIFY(wav.open(QIODevice::ReadOnly));
    FdsnTestServer server;
    QVERIFY(server.start());
    FdsnTestServer::Reply sound{200, "OK", wav.readAll()};
    sound.contentType = "audio/wav";
    server.route("/sisma.wav", sound);
    FdsnTestServer::Reply page{200, "OK",
                               "<html><body><audio id='voice' src='/sisma.wav'></audio>"
                               "<button id='playButton' onclick=\"document.getElementById('voice')"
                               ".play().catch(function(e) { document.title = e.name; })\">"
                               "play</button><script>"
                               "document.getElementById('voice').addEventListener('playing',"
                               " function() { document.title = 'playing'; });"
                               "</script></body></html>"};
    page.contentType = "text/html; charset=utf-8";
    server.route("/voce.html", page);

    WebSpeechPage speech;
    int failures = 0;
    speech.setFailureHandler([&failures] { ++failures; });
    speech.load(QUrl(server.baseUrl().toString() + QStringLiteral("/voce.html")));
    QTRY_COMPARE_WITH_TIMEOUT(enginePage(speech)->title(), QStringLiteral("playing"),
                              scaledMs(30000));
    QCOMPARE(failures, 0);
}

void TestDesktopEffects::speechPageFailureIsReported()
{
    FdsnTestServer server;
    QVERIFY(server.start());
    FdsnTestServer::Reply withButton{
        200, "OK", "<button id='playButton' onclick=\"document.title = 'played'\">play</button>"};
    withButton.contentType = "text/html";
    server.route("/voce.html", withButton);
    FdsnTestServer::Reply changed{200, "OK", "<html><body>Pagina rinnovata</body></html>"};
    changed.contentType = "text/html";
    server.route("/altra.html", changed);
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();

    WebSpeechPage speech;
    int failures = 0;
    speech.setFailureHandler([&failures] { ++failures; });

    // Reports come in the order of the loads: once the second failure is in, the first page
    // has long been answered, without a report.
    speech.load(QUrl(server.baseUrl().toString() + QStringLiteral("/voce.html")));
    QTRY_COMPARE_WITH_TIMEOUT(enginePage(speech)->title(), QStringLiteral("played"),
                              scaledMs(30000));
    speech.load(QUrl(server.baseUrl().toString() + QStringLiteral("/altra.html")));
    QTRY_COMPARE_WITH_TIMEOUT(failures, 1, scaledMs(30000));
    speech.load(QUrl(QStringLiteral("http://127.0.0.1:%1/voce.html").arg(closedPort)));
    QTRY_COMPARE_WITH_TIMEOUT(failures, 2, scaledMs(30000));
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
    QFile wav(QStringLiteral(TREMORIA_DATA "/sisma.wav"));
    QVERIFY(wav.open(QIODevice::ReadOnly));
    FdsnTestServer server;
    QVERIFY(server.start());
    FdsnTestServer::Reply sound{200, "OK", wav.readAll()};
    sound.contentType = "audio/wav";
    server.route("/sisma.wav", sound);
    FdsnTestServer::Reply page{200, "OK",
                               "<html><body><audio id='voice' src='/sisma.wav'></audio>"
                               "<button id='playButton' "
                               "onclick=\"document.getElementById('voice').play()\">play</button>"
                               "<script>var v = document.getElementById('voice');"
                               "v.addEventListener('playing', function() {"
                               " document.title = 'playing ' + location.search; });"
                               "v.addEventListener('ended', function() {"
                               " document.title = 'ended ' + location.search; });"
                               "</script></body></html>"};
    page.contentType = "text/html; charset=utf-8";
    server.route("/voce.html", page);

    WebSpeechPage speech;
    QStringList titles;
    speech.load(QUrl(server.baseUrl().toString() + QStringLiteral("/voce.html?n=1")));
    connect(enginePage(speech), &QWebEnginePage::titleChanged, this,
            [&titles](const QString &title) {
                if (title.startsWith(QLatin1String("playing")) ||
                    title.startsWith(QLatin1String("ended")))
                    titles << title;
            });
    speech.load(QUrl(server.baseUrl().toString() + QStringLiteral("/voce.html?n=2")));
    QTRY_COMPARE_WITH_TIMEOUT(titles.size(), 4, scaledMs(30000));
    QCOMPARE(titles, (QStringList{"playing ?n=1", "ended ?n=1", "playing ?n=2", "ended ?n=2"}));
}

QTEST_MAIN(TestDesktopEffects)
#include "tst_desktopeffects.moc"
