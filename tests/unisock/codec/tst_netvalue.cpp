/*
 * Checks the value codec. netTypeCode maps a QVariant to a numeric type code, and netValueToBytes
 * lays a value out as little-endian bytes. netValueFromBytes reads bytes back under a code and
 * reports how many it consumed, and isNetTypeSupported tells which codes the reader takes. The
 * layout slot sends each value and reads it back under its own code, so its rows check both
 * directions. Text goes through Windows-1252, and text arrays are joined and split on a separator.
 * textToSendBytes and appendTextToSendBytes build a line of text in one of several formats,
 * followed by the separator.
 */
#include "unisock/codec/netvalue.h"

#include <QStringList>
#include <QTest>

class TestNetValue : public QObject
{
    Q_OBJECT

private slots:
    void typeCode_data();
    void typeCode();
    void layout_data();
    void layout();
    void read_data();
    void read();
    void unsupportedValue_data();
    void unsupportedValue();
    void unsupportedTypeCode_data();
    void unsupportedTypeCode();
    void sendText_data();
    void sendText();
};

namespace {

// Default separator for text arrays and for sent lines.
const QString crLf = QStringLiteral("\r\n");

} // namespace

void TestNetValue::typeCode_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<qint32>("code");

    // Each scalar code reappears plus 8192 as its array code: 2 gives 8194, and 17 gives 8209.
    QTest::newRow("16-bit integer") << QVariant::fromValue(qint16(1)) << 2;
    QTest::newRow("32-bit integer") << QVariant::fromValue(qint32(1)) << 3;
    QTest::newRow("32-bit float") << QVariant::fromValue(1.0f) << 4;
    QTest::newRow("64-bit float") << QVariant::fromValue(1.0) << 5;
    QTest::newRow("currency") << QVariant::fromValue(Currency{1}) << 6;
    QTest::newRow("date") << QVariant::fromValue(OleDate{1}) << 7;
    QTest::newRow("text") << QVariant(QString("a")) << 8;
    QTest::newRow("boolean") << QVariant(true) << 11;
    QTest::newRow("byte") << QVariant::fromValue(quint8(1)) << 17;
    QTest::newRow("16-bit array") << QVariant::fromValue(QList<qint16>{1}) << 8194;
    QTest::newRow("32-bit array") << QVariant::fromValue(QList<qint32>{1}) << 8195;
    QTest::newRow("float array") << QVariant::fromValue(QList<float>{1}) << 8196;
    QTest::newRow("double array") << QVariant::fromValue(QList<double>{1}) << 8197;
    QTest::newRow("currency array") << QVariant::fromValue(QList<Currency>{{1}}) << 8198;
    QTest::newRow("date array") << QVariant::fromValue(QList<OleDate>{{1}}) << 8199;
    QTest::newRow("text array") << QVariant(QStringList{"a"}) << 8200;
    QTest::newRow("boolean array") << QVariant::fromValue(QList<bool>{true}) << 8203;
    // A QByteArray, not a list of quint8, carries the byte array code, as the last row shows.
    QTest::newRow("byte array") << QVariant(QByteArray("a")) << 8209;
    // The code follows the element type, so an empty list still has one.
    QTest::newRow("empty array keeps its type") << QVariant::fromValue(QList<qint16>()) << 8194;
    QTest::newRow("invalid") << QVariant() << 0;
    // Types with no code give 0, and code 0 is refused in unsupportedTypeCode.
    QTest::newRow("64-bit integer") << QVariant::fromValue(qint64(1)) << 0;
    // char and quint8 are distinct types, and only quint8 maps to 17.
    QTest::newRow("char is not a byte") << QVariant::fromValue('a') << 0;
    QTest::newRow("list of variants") << QVariant(QVariantList{1}) << 0;
    QTest::newRow("list of bytes is not a byte array")
        << QVariant::fromValue(QList<quint8>{1}) << 0;
}

void TestNetValue::typeCode()
{
    QFETCH(QVariant, value);
    QFETCH(qint32, code);

    QCOMPARE(netTypeCode(value), code);
}

void TestNetValue::layout_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QByteArray>("bytes");

    // separator defaults to CR LF; only the text array rows pass another.
    const auto row = [](const char *name, const QVariant &value, const char *hex,
                        const QString &separator = crLf) {
        QTest::newRow(name) << value << separator << QByteArray::fromHex(hex);
    };
    row("16-bit 1", QVariant::fromValue(qint16(1)), "0100");
    // -2 in two's complement, low byte first, is FE FF.
    row("16-bit -2", QVariant::fromValue(qint16(-2)), "feff");
    row("32-bit 0x01020304", QVariant::fromValue(qint32(0x01020304)), "04030201");
    row("32-bit -1", QVariant::fromValue(qint32(-1)), "ffffffff");
    row("float 1", QVariant::fromValue(1.0f), "0000803f");
    row("float -2.5", QVariant::fromValue(-2.5f), "000020c0");
    row("double 1", QVariant::fromValue(1.0), "000000000000f03f");
    // Currency holds the amount times 10000. 12.5 becomes 125000 = 0x1E848, written low byte first
    // as 48 E8 01 and five zero bytes.
    row("currency 12.5", QVariant::fromValue(Currency{125000}), "48e8010000000000");
    // -10000 is 0x...FFD8F0 in 64 bits, giving F0 D8 and six FF bytes.
    row("currency -1", QVariant::fromValue(Currency{-10000}), "f0d8ffffffffffff");
    row("date 2.5 days", QVariant::fromValue(OleDate{2.5}), "0000000000000440");
    row("text in ANSI", QVariant(QString("hi à €")), "686920e02080");
    // true is all ones in 16 bits, and false is all zeros.
    row("boolean true", QVariant(true), "ffff");
    row("boolean false", QVariant(false), "0000");
    row("byte", QVariant::fromValue(quint8(0xab)), "ab");
    row("16-bit array (1, 2)", QVariant::fromValue(QList<qint16>{1, 2}), "01000200");
    row("32-bit array", QVariant::fromValue(QList<qint32>{1, -1}), "01000000ffffffff");
    row("float array", QVariant::fromValue(QList<float>{1.0f, -2.5f}), "0000803f000020c0");
    row("double array", QVariant::fromValue(QList<double>{1.0, 0.5}),
        "000000000000f03f000000000000e03f");
    row("currency array", QVariant::fromValue(QList<Currency>{{10000}, {-1}}),
        "1027000000000000ffffffffffffffff");
    row("date array", QVariant::fromValue(QList<OleDate>{{2.5}}), "0000000000000440");
    row("boolean array", QVariant::fromValue(QList<bool>{true, false, true}), "ffff0000ffff");
    row("byte array as it is", QVariant(QByteArray::fromHex("0100ff")), "0100ff");
    // Elements are joined with the separator, and none follows the last one.
    row("text array, CR LF", QVariant(QStringList{"a", "b", "c"}), "610d0a620d0a63");
    row("text array, LF", QVariant(QStringList{"a", "b"}), "610a62", "\n");
    row("text array, CR", QVariant(QStringList{"a", "b"}), "610d62", "\r");
    // A NUL separator is a one-character QString holding U+0000, sent as a single 00 byte.
    row("text array, NUL", QVariant(QStringList{"a", "b"}), "610062", QString(QChar(0)));
    row("text array in ANSI", QVariant(QStringList{"é", "€"}), "e90d0a80");
    row("text array, one element", QVariant(QStringList{"one"}), "6f6e65");
    // An LF inside an element is sent as it is. Reading splits on CR LF first, so the element
    // survives the round trip.
    row("text array, LF inside an element", QVariant(QStringList{"a\nb", "c"}), "610a620d0a63");
    // An empty array gives no bytes, and reading no bytes under its code returns an empty list.
    row("empty array", QVariant::fromValue(QList<qint16>()), "");
}

// Each value gives its bytes, and those bytes read as the value's type give the value back.
void TestNetValue::layout()
{
    QFETCH(QVariant, value);
    QFETCH(QString, separator);
    QFETCH(QByteArray, bytes);

    // An empty optional means the value cannot be sent; empty bytes alone would not tell, since an
    // empty array gives them too.
    const std::optional<QByteArray> sent = netValueToBytes(value, separator);
    QVERIFY(sent);
    QCOMPARE(*sent, bytes);

    const qint32 code = netTypeCode(value);
    QVERIFY(isNetTypeSupported(code));
    const std::optional<NetValueRead> read = netValueFromBytes(bytes, code);
    QVERIFY(read);
    // The decoded variant must carry the same code, so reading keeps the type and not only the
    // value.
    QCOMPARE(netTypeCode(read->value), code);
    QCOMPARE(read->value, value);
    QCOMPARE(read->consumed, bytes.size());
}

void TestNetValue::read_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint32>("code");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<qsizetype>("consumed");

    const auto row = [](const char *name, const QByteArray &bytes, qint32 code,
                        const QVariant &value, qsizetype consumed) {
        QTest::newRow(name) << bytes << code << value << consumed;
    };
    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };

    // Scalars take at most their size; fewer bytes fill the low bytes.
    row("10 bytes as a 32-bit integer", hex("0102030405060708090a"), 3,
        QVariant::fromValue(qint32(0x04030201)), 4);
    // Text takes every byte offered, unlike fixed-size scalars, which take at most their size.
    row("6 bytes as text", "abcdef", 8, QString("abcdef"), 6);
    // One byte FF fills only the low byte, giving 0x00FF = 255.
    row("16-bit from 1 byte", hex("ff"), 2, QVariant::fromValue(qint16(255)), 1);
    row("16-bit from 3 bytes", hex("010203"), 2, QVariant::fromValue(qint16(0x0201)), 2);
    // Three bytes fill the low three of four, and the high byte stays zero, so FF FF FF is
    // 16777215 and not -1.
    row("32-bit from 3 bytes", hex("ffffff"), 3, QVariant::fromValue(qint32(0xffffff)), 3);
    row("float from 6 bytes", hex("0000803f0000"), 4, QVariant::fromValue(1.0f), 4);
    row("double from 10 bytes", hex("000000000000f03f0102"), 5, QVariant::fromValue(1.0), 8);
    // Three bytes give 0x01E848 = 125000, the currency 12.5 of the layout rows.
    row("currency from 3 bytes", hex("48e801"), 6, QVariant::fromValue(Currency{125000}), 3);
    row("date from 9 bytes", hex("000000000000044001"), 7, QVariant::fromValue(OleDate{2.5}), 8);
    row("boolean from 1 byte", hex("01"), 11, QVariant(true), 1);
    // Any nonzero bit makes true: 00 01 is true.
    row("boolean, any bit set", hex("0001"), 11, QVariant(true), 2);
    row("byte from 3 bytes", hex("abcdef"), 17, QVariant::fromValue(quint8(0xab)), 1);
    row("text from ANSI", hex("e02080"), 8, QString("à €"), 3);

    // Arrays take all bytes: (n - 1) div size + 1 elements, the last one filled with zeros.
    row("16-bit array from 5 bytes", hex("0100020003"), 8194,
        QVariant::fromValue(QList<qint16>{1, 2, 3}), 5);
    // The row above gets (5 - 1) div 2 + 1 = 3 elements from 5 bytes. A single byte still gives
    // one element, 7.
    row("16-bit array from 1 byte", hex("07"), 8194, QVariant::fromValue(QList<qint16>{7}), 1);
    row("boolean array from 5 bytes", hex("ffff000001"), 8203,
        QVariant::fromValue(QList<bool>{true, false, true}), 5);
    // (5 - 1) div 4 + 1 = 2 elements; the lone 02 becomes the low byte of the second, so it is 2.
    row("32-bit array from 5 bytes", hex("0100000002"), 8195,
        QVariant::fromValue(QList<qint32>{1, 2}), 5);
    row("float array from 6 bytes", hex("0000803f0000"), 8196,
        QVariant::fromValue(QList<float>{1.0f, 0.0f}), 6);
    row("double array from 9 bytes", hex("000000000000f03f00"), 8197,
        QVariant::fromValue(QList<double>{1.0, 0.0}), 9);
    // 9 bytes at 8 each give two elements, and the second, from 05 alone, is 5.
    row("currency array from 9 bytes", hex("102700000000000005"), 8198,
        QVariant::fromValue(QList<Currency>{{10000}, {5}}), 9);
    row("date array from 12 bytes", hex("000000000000044000000000"), 8199,
        QVariant::fromValue(QList<OleDate>{{2.5}, {0}}), 12);
    row("byte array", hex("0001ff"), 8209, QByteArray::fromHex("0001ff"), 3);

    // Text arrays split at CR LF if present, else LF, else CR, else NUL.
    row("text array, CR LF before LF", "a\nb\r\nc", 8200, QStringList{"a\nb", "c"}, 6);
    // Without a CR LF, the LF ranks above the CR, so the CR stays inside the first element.
    row("text array, LF before CR", "a\rb\nc", 8200, QStringList{"a\rb", "c"}, 5);
    row("text array, CR", "a\rb", 8200, QStringList{"a", "b"}, 3);
    // A trailing separator yields an empty last element, so "a\0b\0" gives three elements.
    row("text array, NUL", QByteArray("a\0b\0", 4), 8200, QStringList{"a", "b", ""}, 4);
    row("text array, no separator", "abc", 8200, QStringList{"abc"}, 3);
    // "a\r\n" gives "a" and an empty element, consuming all 3 bytes.
    row("text array, separator last", "a\r\n", 8200, QStringList{"a", ""}, 3);
    row("text array from ANSI", hex("e90d0a80"), 8200, QStringList{"é", "€"}, 4);

    // Reading zero bytes still succeeds: scalars give 0, and arrays give an empty list.
    row("no bytes, 16-bit", {}, 2, QVariant::fromValue(qint16(0)), 0);
    row("no bytes, 16-bit array", {}, 8194, QVariant::fromValue(QList<qint16>()), 0);
    row("no bytes, text array", {}, 8200, QStringList(), 0);
}

void TestNetValue::read()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint32, code);
    QFETCH(QVariant, value);
    QFETCH(qsizetype, consumed);

    const std::optional<NetValueRead> read = netValueFromBytes(bytes, code);
    QVERIFY(read);
    QCOMPARE(netTypeCode(read->value), code);
    QCOMPARE(read->value, value);
    QCOMPARE(read->consumed, consumed);
}

void TestNetValue::unsupportedValue_data()
{
    QTest::addColumn<QVariant>("value");

    QTest::newRow("invalid") << QVariant();
    QTest::newRow("64-bit integer") << QVariant::fromValue(qint64(1));
    // Only signed 32-bit maps to code 3; an unsigned 32-bit value has no code and is refused.
    QTest::newRow("unsigned 32-bit") << QVariant::fromValue(1u);
    QTest::newRow("list of variants") << QVariant(QVariantList{1, 2});
}

void TestNetValue::unsupportedValue()
{
    QFETCH(QVariant, value);

    QVERIFY(!netValueToBytes(value, crLf));
}

void TestNetValue::unsupportedTypeCode_data()
{
    QTest::addColumn<qint32>("code");

    // Codes next to the supported ones: gaps among the scalars, 8192 alone, 8192 on an unsupported
    // scalar, 16384 on a supported one, and a negative value.
    for (const qint32 code : {0, 1, 9, 10, 12, 14, 20, 8192, 8192 + 12, 16384 + 2, -2})
        QTest::newRow(QByteArray::number(code)) << code;
}

void TestNetValue::unsupportedTypeCode()
{
    QFETCH(qint32, code);

    QVERIFY(!isNetTypeSupported(code));
    // An unsupported code fails the read even when bytes are present.
    QVERIFY(!netValueFromBytes("abcd", code));
}

void TestNetValue::sendText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint32>("format");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QByteArray>("bytes");

    // Format 0 is UTF-8, 1 is Windows-1252, and 2 or any other value is UTF-16 little-endian. The
    // separator is encoded in the same format and appended.
    QTest::newRow("UTF-8, CR LF") << "hi" << 0 << crLf << QByteArray::fromHex("68690d0a");
    QTest::newRow("UTF-8, LF") << "é" << 0 << "\n" << QByteArray::fromHex("c3a90a");
    QTest::newRow("UTF-8, empty text") << "" << 0 << crLf << QByteArray::fromHex("0d0a");
    // É and A are both in the code page, so format 1 sends their bytes unchanged.
    QTest::newRow("single bytes unchanged")
        << QString::fromLatin1("\xe9\x41") << 1 << crLf << QByteArray::fromHex("e9410d0a");
    // The euro sign becomes 80, and the NUL separator becomes one 00 byte.
    QTest::newRow("Windows-1252, euro sign, NUL")
        << "€" << 1 << QString(QChar(0)) << QByteArray::fromHex("8000");
    QTest::newRow("Windows-1252, a character it cannot hold")
        << "a中" << 1 << crLf << QByteArray::fromHex("613f0d0a");
    // In UTF-16 the CR separator takes two bytes, 0D 00.
    QTest::newRow("UTF-16, CR") << "hi" << 2 << "\r" << QByteArray::fromHex("680069000d00");
    QTest::newRow("UTF-16 for any other format") << "hi" << -1 << "\n"
                                                 << QByteArray::fromHex("680069000a00");
    // ASCII goes eight characters at a time: where the first other character falls decides
    // how much of the line takes the short way.
    QTest::newRow("UTF-8, a line of 38 ASCII characters")
        << QString(38, 'x') << 0 << crLf << QByteArray(38, 'x') + "\r\n";
    // é at index 7 leaves only seven ASCII characters before it, so no full block of eight takes
    // the short way.
    QTest::newRow("UTF-8, é as the 8th character")
        << "abcdefgé" << 0 << crLf << QByteArray("abcdefg\xc3\xa9\r\n");
    // Eight ASCII characters fill one block before é, which is then encoded as C3 A9.
    QTest::newRow("UTF-8, é as the 9th character")
        << "abcdefghé" << 0 << crLf << QByteArray("abcdefgh\xc3\xa9\r\n");
    QTest::newRow("UTF-8, € as the 18th character")
        << "abcdefghijklmnopq€" << 0 << "\n"
        << QByteArray("abcdefghijklmnopq\xe2\x82\xac\n");
    QTest::newRow("UTF-8, surrogate pair after ASCII")
        << "abcdefghij😀" << 0 << crLf << QByteArray("abcdefghij\xf0\x9f\x98\x80\r\n");
    // A lone surrogate becomes ?, not the three bytes of an encoded surrogate.
    QTest::newRow("UTF-8, lone high surrogate before the separator")
        << QStringLiteral("abcdefghij") + QChar(0xd800) << 0 << crLf
        << QByteArray("abcdefghij?\r\n");
    QTest::newRow("UTF-8, lone low surrogate first")
        << QString(QChar(0xdc00)) + QStringLiteral("abcdefghij") << 0 << "\n"
        << QByteArray("?abcdefghij\n");
    // Nine characters make one block of eight plus one left over, followed by a single 00.
    QTest::newRow("UTF-8, NUL separator")
        << QString(9, 'a') << 0 << QString(QChar(0)) << QByteArray(9, 'a') + QByteArray(1, '\0');
}

void TestNetValue::sendText()
{
    QFETCH(QString, text);
    QFETCH(qint32, format);
    QFETCH(QString, separator);
    QFETCH(QByteArray, bytes);

    QCOMPARE(textToSendBytes(text, format, separator), bytes);
    // Appended to bytes already queued, as SendText queues a line: the same bytes follow them.
    QByteArray queued("queued");
    appendTextToSendBytes(queued, text, format, separator);
    QCOMPARE(queued, "queued" + bytes);
}

QTEST_APPLESS_MAIN(TestNetValue)
#include "tst_netvalue.moc"
