/*
 * Checks the Windows-1252 conversions textToAnsi and ansiToText. Listed pairs must convert exactly
 * in both directions. Characters outside the code page must each become one question mark. All 256
 * byte values must survive a trip to text and back. QTest pairs each xxx_data slot with the slot
 * xxx, which reads the row columns through QFETCH.
 */
#include "unisock/codec/ansicodepage.h"

#include <QTest>

class TestAnsiCodePage : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void unrepresentable_data();
    void unrepresentable();
    void everyByteRoundTrips();
};

void TestAnsiCodePage::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };

    // A null QString and an empty QByteArray must map to each other, so zero-length input is
    // covered in both directions.
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("ASCII") << "Hi!" << hex("486921");
    QTest::newRow("euro sign") << "€" << hex("80");
    QTest::newRow("a grave") << "à" << hex("e0");
    QTest::newRow("Italian") << "Località, è già" << hex("4c6f63616c6974e02c20e8206769e0");
    QTest::newRow("80..9F letters and marks") << "‚ƒ„…œŸ" << hex("828384859c9f");
    QTest::newRow("controls and NUL") << QString::fromLatin1("\r\n\0\t", 4) << hex("0d0a0009");
    // These five bytes have no letter in the table, so they map to the C1 control with the same
    // number. This keeps every byte value decodable, which everyByteRoundTrips relies on.
    QTest::newRow("undefined bytes as C1 controls")
        << QString::fromUtf16(u"\u0081\u008d\u008f\u0090\u009d") << hex("818d8f909d");
}

void TestAnsiCodePage::roundTrip()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    // One row serves both directions, so each row must be an exact pair and not just a one-way
    // mapping.
    QCOMPARE(textToAnsi(text), bytes);
    QCOMPARE(ansiToText(bytes), text);
}

void TestAnsiCodePage::unrepresentable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("Polish") << "Łódź"
                            << QByteArray("?\xf3"
                                          "d?");
    QTest::newRow("Japanese") << "地震" << QByteArray("??");
    // An emoji is two UTF-16 units yet gives a single question mark, so a valid surrogate pair is
    // treated as one character.
    QTest::newRow("surrogate pair is one character")
        << QString::fromUtf8("a\xf0\x9f\x98\x80z") << QByteArray("a?z");
    QTest::newRow("unpaired high surrogate")
        << QString::fromUtf16(u"a\xd800z", 3) << QByteArray("a?z");
    QTest::newRow("unpaired high surrogate last")
        << QString::fromUtf16(u"a\xd800", 2) << QByteArray("a?");
    QTest::newRow("unpaired low surrogate")
        << QString::fromUtf16(u"a\xdc00z", 3) << QByteArray("a?z");
    // U+0080 is refused because byte 80 already belongs to the euro sign; only the undefined bytes
    // of the row above fall back to C1 controls.
    QTest::newRow("C1 control with a defined byte")
        << QString::fromUtf16(u"\u0080") << QByteArray("?");
    // A literal ? maps to itself, so the output alone cannot tell it from a replaced character.
    QTest::newRow("question mark itself") << "?" << QByteArray("?");
}

// Characters Windows-1252 cannot hold become one "?" each; the rest is converted.
void TestAnsiCodePage::unrepresentable()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    QCOMPARE(textToAnsi(text), bytes);
}

void TestAnsiCodePage::everyByteRoundTrips()
{
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes.append(char(value));

    const QString text = ansiToText(bytes);
    // Exactly 256 characters means each byte gives one UTF-16 unit, none dropped and none turned
    // into a pair.
    QCOMPARE(text.size(), 256);
    QCOMPARE(textToAnsi(text), bytes);
}

QTEST_APPLESS_MAIN(TestAnsiCodePage)
#include "tst_ansicodepage.moc"
