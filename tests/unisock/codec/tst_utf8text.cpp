/*
 * Checks Private_IsUTF8, which walks bytes up to a limit and tells whether they form UTF-8, and
 * the converters Private_UnicodeToUTF8 and Private_UTF8ToUnicode. The walk accepts lead bytes up
 * to FD and passes over FE and FF. It returns false for no bytes or for a limit of zero or less.
 * Bytes past the limit are not walked, but a sequence begun before the limit has its continuation
 * byte at the limit checked. A sequence cut by the end of the bytes fails.
 */
#include "unisock/codec/utf8text.h"

#include <QTest>

class TestUtf8Text : public QObject
{
    Q_OBJECT

private slots:
    void isUtf8_data();
    void isUtf8();
    void conversion_data();
    void conversion();
};

void TestUtf8Text::isUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint32>("limit");
    QTest::addColumn<bool>("utf8");

    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };

    // No bytes count as not UTF-8, whatever the limit.
    QTest::newRow("no bytes") << QByteArray() << 2048 << false;
    QTest::newRow("limit 0") << QByteArray("a") << 0 << false;
    QTest::newRow("negative limit") << QByteArray("a") << -1 << false;
    QTest::newRow("ASCII") << QByteArray("plain line") << 2048 << true;

    // Sequences of every length the walk knows, lead bytes tested from the longest down.
    QTest::newRow("2 bytes, é") << hex("c3a9") << 2048 << true;
    QTest::newRow("3 bytes, €") << hex("e282ac") << 2048 << true;
    QTest::newRow("4 bytes, emoji") << hex("f09f9880") << 2048 << true;
    // Five- and six-byte forms are accepted as long as their continuation bytes follow.
    QTest::newRow("5 bytes, F8") << hex("f888808080") << 2048 << true;
    QTest::newRow("6 bytes, FC") << hex("fc8080808080") << 2048 << true;
    QTest::newRow("6 bytes, FD") << hex("fd8080808080") << 2048 << true;
    // FE and FF are passed over like ASCII, so FE FF 41 FF counts as UTF-8 to this walk.
    QTest::newRow("FE and FF passed over") << hex("feff41ff") << 2048 << true;

    QTest::newRow("continuation byte first") << hex("80") << 2048 << false;
    QTest::newRow("continuation byte after ASCII") << hex("41bf") << 2048 << false;
    QTest::newRow("ASCII where a continuation belongs") << hex("c341") << 2048 << false;
    // E9 is a three-byte lead, but 41 is no continuation, so Windows-1252 text like this fails.
    QTest::newRow("E9 41, Windows-1252 'éA'") << hex("e941") << 2048 << false;
    QTest::newRow("lead byte where a continuation belongs") << hex("e2c3a9") << 2048 << false;
    QTest::newRow("too few continuation bytes") << hex("f09f9841") << 2048 << false;

    // The limit: bytes from it on are not walked, and a sequence it cuts counts as complete
    // once its continuation byte at the limit is one.
    QTest::newRow("bad byte beyond the limit") << hex("414280") << 2 << true;
    // C3 at index 1 starts two bytes, and A9 at index 2, the limit, is a continuation, so the walk
    // ends true.
    QTest::newRow("sequence cut by the limit") << hex("41c3a9") << 2 << true;
    // F0 at index 1 starts four bytes. 9F at the limit is checked, then the walk stops, leaving
    // the 41 at index 3 unseen.
    QTest::newRow("cut by the limit, later bytes not checked") << hex("41f09f41") << 2 << true;
    QTest::newRow("cut by the limit before the end") << hex("41e282") << 2 << true;
    // The byte at the limit must still be a continuation, and 41 is not, so the result is false.
    QTest::newRow("cut by the limit, not a continuation") << hex("41c341") << 2 << false;
    QTest::newRow("limit above the byte count") << hex("c3a9") << 100 << true;

    // A sequence cut by the end of the bytes is incomplete.
    QTest::newRow("cut by the end") << hex("41c3") << 2048 << false;
    // E2 needs two continuations, but the bytes end after one before the walk reaches the limit,
    // so it fails.
    QTest::newRow("cut by the end, limit equal to the count") << hex("e282") << 2 << false;
    QTest::newRow("Windows-1252 'café'") << hex("636166e9") << 2048 << false;

    // Runs of ASCII are passed over eight bytes at a time; what follows them is still walked.
    QTest::newRow("bad byte after eight ASCII bytes") << hex("414141414141414180") << 2048 << false;
    // The 80 at index 11 falls after the first eight-byte block and is still caught.
    QTest::newRow("bad byte among the eight after a run")
        << hex("41414141414141414141418041414141") << 2048 << false;
    QTest::newRow("é after a run of ASCII") << QByteArray(16, 'a') + hex("c3a9") << 2048 << true;
    // 16 ASCII bytes reach the limit exactly, so the 80 at index 16 is never read.
    QTest::newRow("run of ASCII up to the limit, bad byte beyond")
        << QByteArray(16, 'a') + hex("80") << 16 << true;
    // C3 at index 8 sits just before limit 9, and A9 at the limit completes it.
    QTest::newRow("sequence cut by the limit after a run")
        << QByteArray(8, 'a') + hex("c3a9") << 9 << true;
}

void TestUtf8Text::isUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint32, limit);
    QFETCH(bool, utf8);

    QCOMPARE(Private_IsUTF8(bytes, limit), utf8);
}

void TestUtf8Text::conversion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("ASCII") << "ab" << QByteArray("ab");
    QTest::newRow("é and €") << "é€" << QByteArray::fromHex("c3a9e282ac");
    QTest::newRow("surrogate pair")
        << QString::fromUtf8("\xf0\x9f\x98\x80") << QByteArray::fromHex("f09f9880");
    // An embedded 00 does not end the text in either direction.
    QTest::newRow("NUL inside") << QString::fromLatin1("a\0b", 3) << QByteArray("a\0b", 3);
}

void TestUtf8Text::conversion()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    // Both directions run on every row, so each pair must map exactly.
    QCOMPARE(Private_UnicodeToUTF8(text), bytes);
    QCOMPARE(Private_UTF8ToUnicode(bytes), text);
}

QTEST_APPLESS_MAIN(TestUtf8Text)
#include "tst_utf8text.moc"
