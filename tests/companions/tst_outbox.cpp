/*
 * Checks outboxLine, which formats one outbox record as the local time in ISO form without
 * milliseconds, a tab, the text as UTF-8 and a newline. Also checks appendToOutbox, which appends
 * bytes to a file, creating any missing folders, and on failure returns false with the path in its
 * error. initTestCase puts the user folders in a temporary home and sets TZ to Europe/Rome. The
 * expected times depend on that zone.
 */
#include "outbox.h"
#include "userfolders.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <ctime>

class TestOutbox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void line_data();
    void line();
    void appendsCreatingFolders();
    void unwritableOutbox();

private:
    QTemporaryDir m_home;
};

void TestOutbox::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(useUserFoldersIn(m_home.path()));
    // Local time is Italian time, as for the monitor's user.
    qputenv("TZ", "Europe/Rome");
    // tzset makes the C library read the TZ value just set, so local time in this process follows
    // it.
    tzset();
}

void TestOutbox::line_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");

    // No time zone is given, so this is a local (Rome) time and is printed unchanged.
    const QDateTime local(QDate(2016, 5, 24), QTime(10, 40, 17));
    const QString message = QStringLiteral("Evento ML 2.3 | 3 km NE Norcia (PG) | 24/05 10:40");
    QTest::newRow("message with bars")
        << local << message
        << QByteArray("2016-05-24T10:40:17\tEvento ML 2.3 | 3 km NE Norcia (PG) | 24/05 10:40\n");
    // 999 ms are added and the time still prints as :17, because the record keeps whole seconds.
    QTest::newRow("milliseconds dropped")
        << local.addMSecs(999) << "x" << QByteArray("2016-05-24T10:40:17\tx\n");
    // 08:40:17 UTC in January, when Rome is one hour ahead, must print as 09:40:17.
    QTest::newRow("UTC shown as local time")
        << QDateTime(QDate(2016, 1, 24), QTime(8, 40, 17), QTimeZone::utc()) << "inverno"
        << QByteArray("2016-01-24T09:40:17\tinverno\n");
    QTest::newRow("accents in UTF-8")
        << local << QStringLiteral("Città di Castello, più a nord")
        << QByteArray("2016-05-24T10:40:17\tCitt\xc3\xa0 di Castello, pi\xc3\xb9 a nord\n");
    QTest::newRow("empty text") << local << QString() << QByteArray("2016-05-24T10:40:17\t\n");
    // Leading and trailing blanks, including a final tab, stay in the text; only the newline ends
    // the record.
    QTest::newRow("blanks kept") << local << "  due  spazi\t"
                                 << QByteArray("2016-05-24T10:40:17\t  due  spazi\t\n");
}

void TestOutbox::line()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);

    QCOMPARE(outboxLine(when, text), expected);
}

void TestOutbox::appendsCreatingFolders()
{
    // Neither Tremoria nor Textel exists under the data folder yet, so the first append has to
    // create them. The second append must add to the file rather than replace it.
    const QString path = m_home.filePath(QStringLiteral("data/Tremoria/Textel/outbox.txt"));
    QString error;

    QVERIFY2(appendToOutbox(path, "primo\n", &error), qPrintable(error));
    QVERIFY2(appendToOutbox(path, "secondo | riga\n", &error), qPrintable(error));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("primo\nsecondo | riga\n"));
}

void TestOutbox::unwritableOutbox()
{
    // A file stands where the outbox folder should be.
    const QString blocker = m_home.filePath(QStringLiteral("occupato"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("non una cartella");
    file.close();

    QString error;
    // The parent path is a regular file, so no folder can be made there. The error must name that
    // file, and the file's contents must stay as written.
    QVERIFY(!appendToOutbox(blocker + QStringLiteral("/outbox.txt"), "riga\n", &error));
    QVERIFY2(error.contains(blocker), qPrintable(error));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("non una cartella"));
}

QTEST_GUILESS_MAIN(TestOutbox)
#include "tst_outbox.moc"
