/*
 * Checks cutReceivedLines, which splits a buffer of received bytes into ReceivedLine entries and
 * leaves the unfinished tail in rest. Each entry holds the decoded text, a lineChange code, an
 * ansi flag and an end offset. The rows show code 1 for CR LF, 2 for LF and 3 for CR, with a CR LF
 * in the buffer winning over a bare LF or CR. A UTF-16 pass looks for 16-bit CR or LF units at
 * even offsets; otherwise single-byte text is decoded as UTF-8 or, failing that, as Windows-1252
 * with ansi set. lfOfLastCr gives the LF bytes still awaited after a trailing CR, and a searched
 * offset lets a later call resume scanning with the same result as a fresh one.
 */
#include "unisock/codec/linecutter.h"

#include <QTest>

// QTest uses this overload to print a ReceivedLine when a QCOMPARE of line lists fails; only text,
// lineChange and the ansi flag are printed, not the end offset.
char *toString(const ReceivedLine &line)
{
    return QTest::toString(QStringLiteral("(\"%1\", %2, %3)")
                               .arg(line.text)
                               .arg(line.lineChange)
                               .arg(line.ansi ? "ANSI" : "not ANSI"));
}

class TestLineCutter : public QObject
{
    Q_OBJECT

private slots:
    void cut_data();
    void cut();
    void whereLinesEnd_data();
    void whereLinesEnd();
    void cutAcrossArrivals_data();
    void cutAcrossArrivals();
};

namespace {

// Builds little-endian UTF-16 by hand, low byte first, so "a" gives 61 00. Tests use it for both
// UTF-16 input and expected UTF-16 rests.
QByteArray utf16LE(const QString &text)
{
    QByteArray bytes;
    for (const QChar unit : text) {
        bytes.append(char(unit.unicode() & 0xff));
        bytes.append(char(unit.unicode() >> 8));
    }
    return bytes;
}

} // namespace

void TestLineCutter::cut_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QList<ReceivedLine>>("lines");
    QTest::addColumn<QByteArray>("rest");

    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
    const auto raw = [](const QByteArray &bytes) { return QString::fromLatin1(bytes); };

    // Single-byte text: its bytes pair up into UTF-16 units such as 0x6261 and 0x0A0D, never
    // into a CR or LF unit, so the byte pass cuts it.
    QTest::newRow("ab CR LF cd") << QByteArray("ab\r\ncd") << QList<ReceivedLine>{{"ab", 1, false}}
                                 << QByteArray("cd");
    // A separator that ends the buffer leaves an empty rest, not a null line.
    QTest::newRow("cd CR LF, the rest of the line")
        << QByteArray("cd\r\n") << QList<ReceivedLine>{{"cd", 1, false}} << QByteArray();
    QTest::newRow("ab LF c") << QByteArray("ab\nc") << QList<ReceivedLine>{{"ab", 2, false}}
                             << QByteArray("c");
    QTest::newRow("ab CR cd") << QByteArray("ab\rcd") << QList<ReceivedLine>{{"ab", 3, false}}
                              << QByteArray("cd");
    // With three bytes, the LF is an odd byte outside any whole UTF-16 unit, so only the byte pass
    // can find it.
    QTest::newRow("LF in the odd last byte")
        << QByteArray("ab\n") << QList<ReceivedLine>{{"ab", 2, false}} << QByteArray();
    QTest::newRow("several lines")
        << QByteArray("a\r\nb\r\nc") << QList<ReceivedLine>{{"a", 1, false}, {"b", 1, false}}
        << QByteArray("c");
    // The LF stays inside the line text because the buffer also holds a CR LF, which takes
    // precedence.
    QTest::newRow("CR LF chosen over LF")
        << QByteArray("a\nb\r\nc") << QList<ReceivedLine>{{"a\nb", 1, false}} << QByteArray("c");
    // "café" here is valid UTF-8, so ansi stays false and lineChange is 2 for the LF.
    QTest::newRow("UTF-8 line") << hex("636166c3a90a") << QList<ReceivedLine>{{"café", 2, false}}
                                << QByteArray();

    // Lines that are not UTF-8 come as Windows-1252, one character per byte.
    QTest::newRow("E9 41 LF") << hex("e9410a") << QList<ReceivedLine>{{raw("\xe9\x41"), 2, true}}
                              << QByteArray();
    // Bytes 35 20 80 20 fail UTF-8 at 80, so the line reads as Windows-1252 and 80 becomes the
    // euro sign.
    QTest::newRow("Windows-1252 euro sign")
        << hex("352080200a") << QList<ReceivedLine>{{"5 \u20ac ", 2, true}} << QByteArray();
    // The line text ends on E9, a lead byte with no continuation. The UTF-8 check counts that as
    // incomplete, so the line falls back to Windows-1252.
    QTest::newRow("Windows-1252 line ending in a lead byte")
        << hex("636166e90d0a") << QList<ReceivedLine>{{raw("caf\xe9"), 1, true}} << QByteArray();
    // The empty second line has ansi set because the UTF-8 check returns false for no bytes, which
    // sends zero-length text down the Windows-1252 branch.
    QTest::newRow("empty line") << QByteArray("ab\r\n\r\n")
                                << QList<ReceivedLine>{{"ab", 1, false}, {"", 1, true}}
                                << QByteArray();
    // Only the first 2048 bytes are checked, so the stray 80 after them goes unseen. The line is
    // decoded as UTF-8, and the 80 becomes U+FFFD instead of a euro sign.
    QTest::newRow("UTF-8 checked on 2048 bytes only")
        << QByteArray(2048, 'a') + hex("800a")
        << QList<ReceivedLine>{{QString(2048, 'a') + QChar(0xfffd), 2, false}} << QByteArray();

    // A 00 byte makes no UTF-16 separator unless the byte before it, at an even offset, is a CR
    // or an LF.
    QTest::newRow("NUL inside single-byte text")
        << QByteArray("a\0b\r\n", 5)
        << QList<ReceivedLine>{{QString::fromLatin1("a\0b", 3), 1, false}} << QByteArray();
    // CR 00 starts at offset 1, which is odd, so it forms no UTF-16 CR unit. The byte pass then
    // finds the LF at offset 3, and both CR and NUL stay in the text.
    QTest::newRow("CR NUL at an odd offset")
        << QByteArray("x\r\0\n", 4)
        << QList<ReceivedLine>{{QString::fromLatin1("x\r\0", 3), 2, false}} << QByteArray();
    // Without a separator nothing is cut and every byte waits in rest; an empty buffer gives empty
    // results.
    QTest::newRow("no separator") << QByteArray("abc") << QList<ReceivedLine>()
                                  << QByteArray("abc");
    QTest::newRow("nothing") << QByteArray() << QList<ReceivedLine>() << QByteArray();

    // UTF-16 text.
    QTest::newRow("UTF-16 line1 CR LF li")
        << utf16LE("line1\r\nli") << QList<ReceivedLine>{{"line1", 1, false}} << utf16LE("li");
    // è is the single unit E8 00, and each 0A 00 unit ends a line. The rest keeps "c" as undecoded
    // UTF-16 bytes, ready to join the next arrival.
    QTest::newRow("UTF-16 lines, LF")
        << utf16LE("è\nb\nc") << QList<ReceivedLine>{{"è", 2, false}, {"b", 2, false}}
        << utf16LE("c");
    // The bare CR unit stays in the text because a CR LF unit pair is also present and wins.
    QTest::newRow("UTF-16 CR LF chosen over CR")
        << utf16LE("a\rb\r\n") << QList<ReceivedLine>{{"a\rb", 1, false}} << QByteArray();
    QTest::newRow("UTF-16 CR") << utf16LE("a\rb") << QList<ReceivedLine>{{"a", 3, false}}
                               << utf16LE("b");
    // The odd trailing byte belongs to no unit, so it waits in rest together with the unfinished
    // UTF-16 text.
    QTest::newRow("UTF-16 odd last byte stays")
        << utf16LE("a\r\nb") + "c" << QList<ReceivedLine>{{"a", 1, false}} << utf16LE("b") + "c";
    // After the separator, the odd "c" comes back as its single byte, not padded into a unit.
    QTest::newRow("UTF-16 odd last byte after the separator")
        << utf16LE("a\n") + "c" << QList<ReceivedLine>{{"a", 2, false}} << QByteArray("c");
    QTest::newRow("UTF-16 without separator stays")
        << utf16LE("abc") << QList<ReceivedLine>() << utf16LE("abc");
}

void TestLineCutter::cut()
{
    QFETCH(QByteArray, received);
    QFETCH(QList<ReceivedLine>, lines);
    QFETCH(QByteArray, rest);

    const LineCut cut = cutReceivedLines(received);
    QCOMPARE(cut.lines, lines);
    QCOMPARE(cut.rest, rest);
}

void TestLineCutter::whereLinesEnd_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<QList<qsizetype>>("ends");
    QTest::addColumn<QByteArray>("lfOfLastCr");

    // end is the offset just past the separator, counted from the buffer start: "a\r\n" ends at 3,
    // and "bc\r\n" ends at 7.
    QTest::newRow("CR LF lines") << QByteArray("a\r\nbc\r\nd") << QList<qsizetype>{3, 7}
                                 << QByteArray();
    QTest::newRow("LF lines") << QByteArray("a\n\nb") << QList<qsizetype>{2, 3} << QByteArray();
    // A CR that ends the bytes may be the first half of a CR LF still on its way.
    QTest::newRow("CR at the end") << QByteArray("ab\r") << QList<qsizetype>{3} << QByteArray("\n");
    // A CR with a byte after it is a complete line end, so no LF is awaited.
    QTest::newRow("CR inside") << QByteArray("ab\rc") << QList<qsizetype>{3} << QByteArray();
    // In UTF-16 the awaited LF is the two bytes 0A 00, and end 6 covers a, b and CR at two bytes
    // each.
    QTest::newRow("UTF-16 CR at the end")
        << utf16LE("ab\r") << QList<qsizetype>{6} << QByteArray("\n\0", 2);
    // "a" CR LF takes 6 bytes and "bc" CR LF 8 more, so the second line ends at 14.
    QTest::newRow("UTF-16 CR LF lines")
        << utf16LE("a\r\nbc\r\n") << QList<qsizetype>{6, 14} << QByteArray();
}

void TestLineCutter::whereLinesEnd()
{
    // Taking each line out of the buffer removes its bytes, separator included, from the front.
    QFETCH(QByteArray, received);
    QFETCH(QList<qsizetype>, ends);
    QFETCH(QByteArray, lfOfLastCr);

    const LineCut cut = cutReceivedLines(received);
    QList<qsizetype> found;
    for (const ReceivedLine &line : cut.lines)
        found.append(line.end);
    QCOMPARE(found, ends);
    // The rest equals the bytes from the last end on, so everything before that end was taken by
    // the lines.
    QCOMPARE(received.mid(ends.last()), cut.rest);
    QCOMPARE(cut.lfOfLastCr, lfOfLastCr);
}

void TestLineCutter::cutAcrossArrivals_data()
{
    QTest::addColumn<QList<QByteArray>>("arrivals");
    QTest::addColumn<QList<ReceivedLine>>("lines");
    QTest::addColumn<QByteArray>("rest");

    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
    const auto repeated = [](const QByteArray &piece, int times) {
        return QList<QByteArray>(times, piece);
    };

    // A thousand ten-byte arrivals with no line end exercise the resumed offset; the
    // 10000-character line must appear once, when the LF comes.
    QTest::newRow("a long line in a thousand arrivals, then its LF")
        << repeated("0123456789", 1000) + QList<QByteArray>{"\nnext"}
        << QList<ReceivedLine>{{QString("0123456789").repeated(1000), 2, false}}
        << QByteArray("next");
    QTest::newRow("CR LF ending the line, after many arrivals")
        << repeated("abc", 500) + QList<QByteArray>{"d\r\ne"}
        << QList<ReceivedLine>{{QString("abc").repeated(500) + "d", 1, false}} << QByteArray("e");
    // The CR is the first byte of the third piece and has "tail" after it, so it counts as a bare
    // CR at once.
    QTest::newRow("the line end first in a later arrival")
        << QList<QByteArray>{"head", "er", "\rtail"} << QList<ReceivedLine>{{"header", 3, false}}
        << QByteArray("tail");
    QTest::newRow("several lines in the arrival that ends the long one")
        << repeated("x", 300) + QList<QByteArray>{"\r\ntwo\r\nthree\r\nfo"}
        << QList<ReceivedLine>{{QString(300, 'x'), 1, false},
                               {"two", 1, false},
                               {"three", 1, false}}
        << QByteArray("fo");
    // C3 arriving alone must not settle the encoding; the line is judged only when whole, and then
    // it is valid UTF-8.
    QTest::newRow("UTF-8 character cut between arrivals")
        << QList<QByteArray>{"caf", hex("c3"), hex("a9") + " au lait", "\r\n"}
        << QList<ReceivedLine>{{"café au lait", 1, false}} << QByteArray();
    // E9 followed by 20 is not UTF-8, so the whole line is read as Windows-1252, and the 80 from
    // the last piece becomes the euro sign.
    QTest::newRow("Windows-1252 line in pieces")
        << QList<QByteArray>{hex("636166"), hex("e9"), hex("20800a")}
        << QList<ReceivedLine>{{QString::fromLatin1("caf\xe9 ") + QChar(0x20ac), 2, true}}
        << QByteArray();
    // The rest of a cut is searched again from its start: a line end of another kind that it
    // holds is found with the next arrival.
    QTest::newRow("LF line, then a CR LF line whose start came with it")
        << QList<QByteArray>{"a\nb", "c", "\r\nd"}
        << QList<ReceivedLine>{{"a", 2, false}, {"bc", 1, false}} << QByteArray("d");
    // Three-byte pieces split UTF-16 units in half, so the odd byte must stay in the buffer until
    // its partner arrives.
    QTest::newRow("UTF-16 line in pieces of three bytes")
        << QList<QByteArray>{utf16LE("hé").left(3), utf16LE("hé").mid(3) + utf16LE("l").left(2),
                             utf16LE("lo wörld"), utf16LE("\r\n")}
        << QList<ReceivedLine>{{"héllo wörld", 1, false}} << QByteArray();
    QTest::newRow("UTF-16 line whose odd byte waits for its other half")
        << QList<QByteArray>{utf16LE("ab").left(3), utf16LE("ab").mid(3) + utf16LE("c\nd")}
        << QList<ReceivedLine>{{"abc", 2, false}} << utf16LE("d");
}

void TestLineCutter::cutAcrossArrivals()
{
    // Bytes come in piece by piece; after each piece the buffer is cut again, the search resuming
    // where the previous one ended while no line end has come, as the socket class does. Each
    // cut must give what cutting the same bytes from their start gives.
    QFETCH(QList<QByteArray>, arrivals);
    QFETCH(QList<ReceivedLine>, lines);
    QFETCH(QByteArray, rest);

    QByteArray buffer;
    // searched carries how far the previous cut scanned, so each call need only look at the newly
    // appended bytes.
    qsizetype searched = 0;
    QList<ReceivedLine> found;
    for (const QByteArray &arrival : arrivals) {
        buffer += arrival;
        const LineCut cut = cutReceivedLines(buffer, searched);
        // A second cut of the same buffer from offset 0 is the reference the resumed cut must
        // match.
        const LineCut fromStart = cutReceivedLines(buffer);
        QCOMPARE(cut.lines, fromStart.lines);
        QCOMPARE(cut.rest, fromStart.rest);
        QCOMPARE(cut.lfOfLastCr, fromStart.lfOfLastCr);
        // Searched to the end while nothing was found; from the start again after a cut.
        QCOMPARE(cut.searched, cut.lines.isEmpty() ? buffer.size() : 0);
        found += cut.lines;
        // The rest becomes the new buffer, keeping unread bytes in front of the next arrival.
        buffer = cut.rest;
        searched = cut.searched;
    }
    QCOMPARE(found, lines);
    QCOMPARE(buffer, rest);
}

QTEST_APPLESS_MAIN(TestLineCutter)
#include "tst_linecutter.moc"
