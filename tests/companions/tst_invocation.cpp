#include "invocation.h"
#include "userfolders.h"

#include <QTemporaryDir>
#include <QTest>

class TestInvocation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void parse_data();
    void parse();
    void argumentsAreUtf8();

private:
    QTemporaryDir m_home;
};

void TestInvocation::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(useUserFoldersIn(m_home.path()));
}

void TestInvocation::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("configure");
    QTest::addColumn<QString>("text");

    const QString message =
        QStringLiteral("Rilevato alle 10 e 40 un evento sismico | ML 2.3 | 3 km NE Norcia (PG)");
    QTest::newRow("Configura") << QStringList{"Configura"} << true << QString();
    QTest::newRow("message") << QStringList{message} << false << message;
    QTest::newRow("empty argument") << QStringList{QString()} << false << QString();
    QTest::newRow("no argument") << QStringList() << false << QString();
    QTest::newRow("lower case") << QStringList{"configura"} << false << "configura";
    QTest::newRow("with a space") << QStringList{"Configura "} << false << "Configura ";
    QTest::newRow("Configura and more")
        << QStringList{"Configura", "adesso"} << false << "Configura adesso";
    QTest::newRow("several joined by spaces")
        << QStringList{"Rilevato", "ML 2.3", "", "|"} << false << "Rilevato ML 2.3  |";
}

void TestInvocation::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, configure);
    QFETCH(QString, text);

    const Invocation invocation = parseInvocation(arguments);
    QCOMPARE(invocation.configure, configure);
    QCOMPARE(invocation.text, text);
}

void TestInvocation::argumentsAreUtf8()
{
    QByteArray program("Textel.exe");
    QByteArray place("Città di Castello | più a nord");
    char *argv[] = {program.data(), place.data(), nullptr};

    QCOMPARE(programArguments(2, argv),
             QStringList{QStringLiteral("Città di Castello | più a nord")});
}

QTEST_GUILESS_MAIN(TestInvocation)
#include "tst_invocation.moc"
