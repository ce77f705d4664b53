#include "feed/tempfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

int modeOf(const QString &path)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return st.st_mode & 07777;
}

} // namespace

class TestTempFolder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void privateFolder_data();
    void privateFolder();
    void withoutRuntimeDir();
    void refused_data();
    void refused();

private:
    QTemporaryDir *m_runtime = nullptr;
    QByteArray m_savedRuntime;
    QByteArray m_savedTmp;
};

void TestTempFolder::init()
{
    m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    m_savedTmp = qgetenv("TMPDIR");
    m_runtime = new QTemporaryDir;
    QVERIFY(m_runtime->isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
}

void TestTempFolder::cleanup()
{
    delete m_runtime;
    m_runtime = nullptr;
    qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
    qputenv("TMPDIR", m_savedTmp);
}

void TestTempFolder::privateFolder_data()
{
    QTest::addColumn<int>("existingMode"); // -1: the folder does not exist yet
    QTest::addColumn<bool>("trailingSlash");
    QTest::addColumn<bool>("kept"); // what the folder held is still there

    QTest::newRow("created") << -1 << false << false;
    QTest::newRow("runtime dir with trailing slash") << -1 << true << false;
    QTest::newRow("existing, private") << 0700 << false << true;
    QTest::newRow("existing, readable by all") << 0755 << false << true;
    QTest::newRow("existing, owner cannot write") << 0500 << false << true;
    // Others could have put a link where the map file goes: the folder is made afresh.
    QTest::newRow("existing, writable by all") << 0777 << false << false;
    QTest::newRow("existing, writable by the group") << 0770 << false << false;
}

void TestTempFolder::privateFolder()
{
    QFETCH(int, existingMode);
    QFETCH(bool, trailingSlash);
    QFETCH(bool, kept);

    const QString expected = m_runtime->path() + QStringLiteral("/Tremoria/");
    const QString victim = m_runtime->path() + QStringLiteral("/victim.txt");
    QFile victimFile(victim);
    QVERIFY(victimFile.open(QIODevice::WriteOnly));
    victimFile.close();
    if (existingMode >= 0) {
        QVERIFY(QDir(m_runtime->path()).mkdir(QStringLiteral("Tremoria")));
        QVERIFY(QFile(expected + QStringLiteral("kept.kml")).open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(victim, expected + QStringLiteral("posizione.kml")));
        QCOMPARE(::chmod(QFile::encodeName(expected).constData(), existingMode), 0);
    }
    if (trailingSlash)
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path() + QLatin1Char('/')));

    QString error = QStringLiteral("left from before");
    QCOMPARE(TempFolder(&error), expected);
    QCOMPARE(error, QString());
    QVERIFY(QFileInfo(expected).isDir());
    QCOMPARE(modeOf(expected), 0700);
    QCOMPARE(QFile::exists(expected + QStringLiteral("kept.kml")), kept);
    QCOMPARE(QFileInfo(expected + QStringLiteral("posizione.kml")).isSymLink(), kept);
    QVERIFY(QFile::exists(victim));

    QCOMPARE(TempFolder(), expected);
}

void TestTempFolder::withoutRuntimeDir()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));

    const QString expected = tmp.path() + QStringLiteral("/Tremoria-%1/").arg(::getuid());
    QString error;
    QCOMPARE(TempFolder(&error), expected);
    QCOMPARE(error, QString());
    QCOMPARE(modeOf(expected), 0700);
}

void TestTempFolder::refused_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("link to a folder") << "link";
    QTest::newRow("dangling link") << "dangling";
    QTest::newRow("regular file") << "file";
    QTest::newRow("folder of another user") << "foreign";
}

void TestTempFolder::refused()
{
    QFETCH(QString, kind);

    const QString path = m_runtime->path() + QStringLiteral("/Tremoria");
    const QByteArray native = QFile::encodeName(path);
    const QString elsewhere = m_runtime->path() + QStringLiteral("/elsewhere");
    if (kind == QLatin1String("link")) {
        QVERIFY(QDir().mkdir(elsewhere));
        QCOMPARE(::chmod(QFile::encodeName(elsewhere).constData(), 0755), 0);
        QVERIFY(QFile::link(elsewhere, path));
    } else if (kind == QLatin1String("dangling")) {
        QVERIFY(QFile::link(elsewhere, path));
    } else if (kind == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkdir(path));
        if (::chown(native.constData(), 65534, 65534) != 0)
            QSKIP("giving the folder to another user needs root");
    }
    const int modeBefore = modeOf(path);

    QString error;
    QCOMPARE(TempFolder(&error), QString());
    QVERIFY(!error.isEmpty());
    QCOMPARE(modeOf(path), modeBefore);
    if (kind == QLatin1String("link"))
        QCOMPARE(modeOf(elsewhere), 0755);
    if (kind == QLatin1String("dangling"))
        QVERIFY(!QFileInfo::exists(elsewhere));
}

QTEST_GUILESS_MAIN(TestTempFolder)
#include "tst_tempfolder.moc"
