#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

/// A line cut out of received bytes in text mode: what `TextArrival` raises.
struct ReceivedLine
{
    /// The line without its separator. With `ansi` true it holds the line's bytes read as
    /// Windows-1252, one character per byte, so that textToAnsi() gives them back unchanged.
    QString text;
    /// The separator that ended the line: 1 = CR LF, 2 = LF, 3 = CR.
    qint32 lineChange = 0;
    /// True when the line was not UTF-8 and `text` holds its bytes as Windows-1252.
    bool ansi = false;
    /// Where the line ends in the received bytes, its separator included: what taking the line
    /// out of the buffer removes from its front. Not compared.
    qsizetype end = 0;
};

inline bool operator==(const ReceivedLine &a, const ReceivedLine &b)
{
    return a.text == b.text && a.lineChange == b.lineChange && a.ansi == b.ansi;
}
inline bool operator!=(const ReceivedLine &a, const ReceivedLine &b)
{
    return !(a == b);
}

/// The lines found in a receive buffer and the bytes that stay in it.
struct LineCut
{
    QList<ReceivedLine> lines;
    QByteArray rest;
    /// When the last line was cut at a CR that ended the bytes, the LF that may still be on its
    /// way to complete that CR LF ("\n", or "\n\0" in UTF-16): next bytes that begin with it
    /// begin with the end of a separator already cut, not with an empty line. Else empty.
    QByteArray lfOfLastCr;
    /// How many bytes at the front of the received bytes are known to hold no CR and no LF byte:
    /// all of them when no line was found, else 0. Passed back to the next cut of the same bytes
    /// with more added, it lets that cut look at the new bytes only.
    qsizetype searched = 0;
};

/// Cuts the used bytes of the receive buffer into lines.
///
/// First the bytes are read as UTF-16 little-endian text (an odd last byte belongs to no unit).
/// If that text holds CR LF, else LF, else CR, it is split at that separator; every piece but the
/// last is a line (`ansi` false) and the rest is the last piece in UTF-16 form followed by the odd
/// byte, if any. Otherwise the bytes are split at 0D 0A, else 0A, else 0D: a line that
/// Private_IsUTF8 accepts (looking at up to 2048 bytes) is decoded from UTF-8 (`ansi` false),
/// any other one, an empty line included, is read as Windows-1252 (`ansi` true); the rest is the
/// bytes after the last separator. With no separator at all there are no lines and all bytes
/// stay.
///
/// `searched` is the `searched` of the previous cut when `received` is the bytes of that cut
/// with more added at their end, else 0. A line that comes in many pieces is then looked through
/// once, not once per piece: its first bytes hold no line end, so whatever kind of separator
/// the whole finds, the first one lies in the new bytes, and until one is there the new bytes
/// are all that has to be looked at.
LineCut cutReceivedLines(const QByteArray &received, qsizetype searched = 0);

/// How received bytes are cut into lines, found once for all of them: read as UTF-16 or as single
/// bytes, and split at the separator `lineChange` (1 = CR LF, 2 = LF, 3 = CR).
struct LineFormat
{
    bool utf16 = false;
    qint32 lineChange = 0;
};

/// The format in which cutReceivedLines() cuts `received` (with the same `searched`); nullopt
/// when it holds no line.
std::optional<LineFormat> receivedLineFormat(const QByteArray &received, qsizetype searched = 0);

/// The first line of `bytes` in `format`, its `end` counted from the start of `bytes`; nullopt
/// when `bytes` holds no separator of the format. Taking the lines of the format one after the
/// other off the front of the received bytes gives the lines of cutReceivedLines(), each made
/// only when it is wanted.
std::optional<ReceivedLine> firstReceivedLine(QByteArrayView bytes, LineFormat format);

/// Where the first line of some bytes ends in a format: `length` bytes of text, then its
/// separator, up to `end`.
struct LineBounds
{
    qsizetype length = 0;
    qsizetype end = 0;
};

/// firstReceivedLine() in two steps, for a caller that takes many lines: the bounds of the
/// first line (nullopt when there is none)...
std::optional<LineBounds> firstLineBounds(QByteArrayView bytes, LineFormat format);
/// ...and the text of a line, its `length` bytes, decoded into `text`, whose memory is used
/// again when nothing else shares it. Answers the line's `ansi`.
bool decodeReceivedLine(QByteArrayView line, LineFormat format, QString &text);

/// The `lfOfLastCr` of cutReceivedLines() for `received` cut in `format`.
QByteArray lfOfLastCr(const QByteArray &received, LineFormat format);
