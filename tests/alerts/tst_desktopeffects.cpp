#include "desktopeffects.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>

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
    void soundPlaysOrBeeps();
    void speechPagePressesPlayOnEveryLoad();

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
    QTRY_VERIFY_WITH_TIMEOUT(QFile(log).size() > 0, 10000);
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
    QVERIFY(opener.open(QUrl::fromLocalFile(help)));
    QVERIFY(opener.open(QUrl(QStringLiteral("http://it.wikipedia.org/wiki/Categoria:Sismologia"))));
    // xdg-open runs detached: wait for both lines.
    const auto lines = [&log] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                   : QStringList();
    };
    QTRY_COMPARE_WITH_TIMEOUT(lines().size(), 2, 10000);
    QVERIFY(lines().contains(QUrl::fromLocalFile(help).toString()));
    QVERIFY(lines().contains(QStringLiteral("http://it.wikipedia.org/wiki/Categoria:Sismologia")));
}
void TestDesktopEffects::soundPlaysOrBeeps()
{
    // Without a sound card the effect can only warn; what matters is that neither a real
    // file nor a missing one stops the program.
    EffectSoundPlayer player;
    player.play(QStringLiteral(TREMORIA_DATA "/sisma.wav"));
    player.play(m_dir.filePath(QStringLiteral("missing.wav")));
    player.play(QStringLiteral(TREMORIA_DATA "/sisma.wav"));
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
    QWebEnginePage *browser = speech.page();
    QVERIFY(browser);
    QTRY_COMPARE_WITH_TIMEOUT(browser->title(), QStringLiteral("played ?n=1"), 30000);

    QUrl second = first;
    second.setQuery(QStringLiteral("n=2"));
    speech.load(second);
    QCOMPARE(speech.page(), browser);
    QTRY_COMPARE_WITH_TIMEOUT(browser->title(), QStringLiteral("played ?n=2"), 30000);
}

QTEST_MAIN(TestDesktopEffects)
#include "tst_desktopeffects.moc"
