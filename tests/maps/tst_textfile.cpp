#include "maps/kmldocument.h"
#include "maps/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestTextFile : public QObject
{
    Q_OBJECT

private slots:
    void write_data();
    void write();
    void failure_data();
    void failure();
    void plantedLinksAreReplaced();
};

void TestTextFile::write_data()
{
    QTest::addColumn<QByteArray>("before"); // null: no file yet
    QTest::addColumn<QString>("text");

    const QString kml = "<name>Località, ML 2.3, 9.2km</name>\r\n<!-- 42.6775° -->\r\n";
    QTest::newRow("new file") << QByteArray() << kml;
    QTest::newRow("empty text") << QByteArray() << QString();
    QTest::newRow("longer file replaced whole") << QByteArray(4096, 'x') << kml;
    QTest::newRow("file emptied") << QByteArray("old placemarks\r\n") << QString();
}

void TestTextFile::write()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, text);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("gearth.kml");
    if (!before.isNull()) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QCOMPARE(old.write(before), before.size());
    }

    QString error;
    QVERIFY2(writeTextFile(path, text, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), text.toUtf8());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"gearth.kml"});
}

void TestTextFile::failure_data()
{
    QTest::addColumn<QString>("relativePath");

    QTest::newRow("missing folder") << "missing/gearth.kml";
    QTest::newRow("path is a folder") << "folder";
}

void TestTextFile::failure()
{
    QFETCH(QString, relativePath);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    const QString path = dir.filePath(relativePath);

    QString error;
    QVERIFY(!writeTextFile(path, "<kml/>\r\n", &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo(path).isFile());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{"folder"});
}

void TestTextFile::plantedLinksAreReplaced()
{
    // A link in place of the map file, or of its icon folder, leads elsewhere: the file is
    // written in its own place and what the links point at stays as it was.
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    QVERIFY(dir.isValid() && elsewhere.isValid());
    const QString victim = elsewhere.filePath("victim.txt");
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("precious\n");
    file.close();
    QVERIFY(QFile::link(victim, dir.filePath("posizione.kml")));
    QVERIFY(QFile::link(elsewhere.path(), dir.filePath("img")));

    QString error;
    QVERIFY2(writeTextFile(dir.filePath("posizione.kml"), "<kml/>\r\n", &error), qPrintable(error));
    QVERIFY2(writeMapIcons(dir.path() + '/', &error), qPrintable(error));

    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("precious\n"));
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{"victim.txt"});
    QVERIFY(!QFileInfo(dir.filePath("posizione.kml")).isSymLink());
    QVERIFY(!QFileInfo(dir.filePath("img")).isSymLink());
    QVERIFY(QFileInfo(dir.filePath("img/circle.png")).isFile());
    QFile written(dir.filePath("posizione.kml"));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("<kml/>\r\n"));
}

QTEST_APPLESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
