/*
 * Checks that UniSock::Private_GetErrorDescription turns an error number into a fixed English
 * text. Numbers from several ranges give their text, numbers missing from the table and ones
 * outside it give an empty QString, and two different numbers share one text.
 */
#include "unisock/unisock.h"

#include <QTest>

class TestErrorDescription : public QObject
{
    Q_OBJECT
private slots:
    void description_data();
    void description();
    void sharedText();
};

void TestErrorDescription::description_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");

    // Row names give the range each number comes from and the number itself.
    QTest::newRow("general 6") << 6 << "Specified event object handle is invalid.";
    QTest::newRow("general 87") << 87 << "One or more parameters are invalid.";
    QTest::newRow("general 997") << 997 << "Overlapped operations will complete later.";
    QTest::newRow("socket 10004") << 10004 << "Interrupted function call.";
    QTest::newRow("socket 10035") << 10035 << "Resource temporarily unavailable.";
    QTest::newRow("socket 10061") << 10061 << "Connection refused.";
    QTest::newRow("socket 10071") << 10071 << "Item is remote.";
    QTest::newRow("socket 10091") << 10091 << "Network subsystem is unavailable.";
    QTest::newRow("socket 10112") << 10112 << "Database query was refused.";
    QTest::newRow("name 11001") << 11001 << "Host not found.";
    QTest::newRow("name 11004") << 11004 << "Valid name, no data record of requested type.";
    QTest::newRow("QOS 11005") << 11005 << "QOS receivers.";
    QTest::newRow("QOS 11031") << 11031 << "Reserved policy QOS element type.";
    QTest::newRow("own 40006")
        << 40006 << "Wrong protocol or connection state for the requested transaction or request.";
    QTest::newRow("own 40014") << 40014
                               << "The argument passed to a function was not in the correct "
                                  "format or in the specified range.";
    QTest::newRow("own 40017") << 40017 << "Successful.";
    QTest::newRow("own 40020") << 40020 << "Invalid operation at current state.";
    QTest::newRow("own 40026") << 40026
                               << "Wrong protocol for the requested transaction or request.";

    // Numbers left out of the table have no text.
    for (const int number :
         {0,     -1,    5,     9,     10023, 10025, 10034, 10072, 10090, 10094, 10100,
          10113, 11000, 11032, 12000, 40015, 40016, 40019, 40022, 40025, 40027})
        QTest::addRow("gap %d", number) << number << QString();
}

void TestErrorDescription::description()
{
    QFETCH(int, number);
    QFETCH(QString, text);
    // The text must match exactly, punctuation included.
    QCOMPARE(UniSock::Private_GetErrorDescription(number), text);
}

void TestErrorDescription::sharedText()
{
    // Two different numbers must give the same text.
    QCOMPARE(UniSock::Private_GetErrorDescription(10102), QStringLiteral("No more results."));
    QCOMPARE(UniSock::Private_GetErrorDescription(10110), QStringLiteral("No more results."));
}

QTEST_GUILESS_MAIN(TestErrorDescription)
#include "tst_errordescription.moc"
