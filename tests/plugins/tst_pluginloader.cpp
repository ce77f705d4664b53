#include "plugins/pluginloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

/// Which plugin files are loaded: a plugin runs its code as it is loaded, before anything can
/// be asked of it, so a file a stranger could have put or changed is never loaded.
class TestPluginLoader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(QFileInfo::exists(QStringLiteral(STRANGER_PLUGIN))); }
    void onlyFilesNoStrangerCanChangeAreLoaded_data();
    void onlyFilesNoStrangerCanChangeAreLoaded();
};

void TestPluginLoader::onlyFilesNoStrangerCanChangeAreLoaded_data()
{
    QTest::addColumn<QString>("folderMode"); // "private", "open" (everyone writes)
    QTest::addColumn<bool>("strangersFolder");
    QTest::addColumn<bool>("strangersFile");
    QTest::addColumn<bool>("openFile");  // the file writable by everyone
    QTest::addColumn<QString>("reason"); // what the error holds
    QTest::addColumn<bool>("codeRan");

    // A plugin of the user's own is loaded: its code runs, and then the interface check
    // refuses it.
    QTest::newRow("the user's own") << "private" << false << false << false << "non valido" << true;
    QTest::newRow("folder everyone writes")
        << "open" << false << false << false << "scrivibile da altri utenti" << false;
    QTest::newRow("file everyone writes")
        << "private" << false << false << true << "scrivibile da altri utenti" << false;
    QTest::newRow("folder of another user")
        << "private" << true << false << false << "appartiene a un altro utente" << false;
    QTest::newRow("file of another user")
        << "private" << false << true << false << "appartiene a un altro utente" << false;
}

void TestPluginLoader::onlyFilesNoStrangerCanChangeAreLoaded()
{
    QFETCH(QString, folderMode);
    QFETCH(bool, strangersFolder);
    QFETCH(bool, strangersFile);
    QFETCH(bool, openFile);
    QFETCH(QString, reason);
    QFETCH(bool, codeRan);
    if ((strangersFolder || strangersFile) && ::geteuid() != 0)
        QSKIP("only root can give a file to another user");

    // The test's folder lies in the temporary folder, whose sticky bit keeps strangers from
    // replacing it.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString folder = root.filePath(QStringLiteral("plugins"));
    QVERIFY(QDir().mkpath(folder));
    const QString plugin = QDir(folder).filePath(QStringLiteral(SOUND_PLUGIN_FILE));
    QVERIFY(QFile::copy(QStringLiteral(STRANGER_PLUGIN), plugin));
    const auto own = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const auto everyone = QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(plugin, own | (openFile ? everyone : QFile::ReadOther)));
    QVERIFY(QFile::setPermissions(
        folder, own | (folderMode == QLatin1String("open") ? everyone : QFile::ExeOther)));
    if (strangersFolder)
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    if (strangersFile)
        QCOMPARE(::chown(QFile::encodeName(plugin).constData(), 65534, 65534), 0);

    const QString mark = root.filePath(QStringLiteral("ran"));
    qputenv("TREMORIA_PLUGIN_MARK", QFile::encodeName(mark));
    qputenv("TREMORIA_PLUGINS", QFile::encodeName(folder));
    const auto restore = qScopeGuard([] {
        qunsetenv("TREMORIA_PLUGINS");
        qunsetenv("TREMORIA_PLUGIN_MARK");
    });

    if (!codeRan)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused to load")));
    QString error;
    QVERIFY(!loadSoundEngine(&error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QCOMPARE(QFileInfo::exists(mark), codeRan);
}

QTEST_GUILESS_MAIN(TestPluginLoader)
#include "tst_pluginloader.moc"
