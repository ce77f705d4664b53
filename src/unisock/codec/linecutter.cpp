#include "unisock/codec/linecutter.h"

#include "unisock/codec/ansicodepage.h"
#include "unisock/codec/utf8text.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The separators in the order they are looked for: the first kind present is the one the data
// is split at. Their bytes in single-byte text and in UTF-16 little-endian.
struct Separator
{
    QByteArrayView bytes;
    QByteArrayView utf16;
    qint32 lineChange;
};

constexpr Separator kSeparators[] = {
    {QByteArrayView("\r\n", 2), QByteArrayView("\r\0\n\0", 4), 1},
    {QByteArrayView("\n", 1), QByteArrayView("\n\0", 2), 2},
    {QByteArrayView("\r", 1), QByteArrayView("\r\0", 2), 3},
};

const Separator &separatorOf(qint32 lineChange)
{
    return kSeparators[std::clamp(lineChange, 1, 3) - 1];
}

// Checking more than this many bytes of a line for UTF-8 is not worth it.
constexpr qint32 kUtf8CheckLimit = 2048;

// Where `byte` is next found at or after `from`; -1 when it is not. A byte search (memchr) over
// the bytes, without the set-up of a general one.
qsizetype indexOfByte(QByteArrayView bytes, char byte, qsizetype from)
{
    if (from >= bytes.size())
        return -1;
    const void *found = std::memchr(bytes.data() + from, byte, size_t(bytes.size() - from));
    return found ? static_cast<const char *>(found) - bytes.data() : -1;
}

// Where `separator` first begins; with `evenOnly`, only at an even offset, the start of a UTF-16
// unit. -1 when it is not there.
qsizetype indexOfSeparator(QByteArrayView bytes, QByteArrayView separator, bool evenOnly)
{
    for (qsizetype at = indexOfByte(bytes, separator.front(), 0); at >= 0;
         at = indexOfByte(bytes, separator.front(), at + 1)) {
        if (evenOnly && at % 2 != 0)
            continue;
        // The first byte is the one found; a separator is at most four bytes.
        bool whole = bytes.size() - at >= separator.size();
        for (qsizetype i = 1; whole && i < separator.size(); ++i)
            whole = bytes[at + i] == separator[i];
        if (whole)
            return at;
    }
    return -1;
}

// Whether the bytes read as UTF-16 little-endian hold a CR or an LF unit: 0D 00 or 0A 00 at an
// even offset. Single-byte text usually holds no 00 byte at all and is passed over at once;
// otherwise each 00 byte at an odd offset is looked at.
bool holdsUtf16LineEnd(QByteArrayView bytes)
{
    for (qsizetype at = indexOfByte(bytes, '\0', 1); at >= 0;
         at = indexOfByte(bytes, '\0', at + 1)) {
        if (at % 2 == 1 && (bytes[at - 1] == '\r' || bytes[at - 1] == '\n'))
            return true;
    }
    return false;
}

bool isAsciiBytes(QByteArrayView bytes)
{
    qsizetype at = 0;
    for (quint64 word; bytes.size() - at >= 8; at += 8) {
        std::memcpy(&word, bytes.data() + at, sizeof word);
        if (word & 0x8080808080808080u)
            return false;
    }
    for (; at < bytes.size(); ++at) {
        if (uchar(bytes[at]) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

std::optional<LineFormat> receivedLineFormat(const QByteArray &received, qsizetype searched)
{
    // Every separator of either form, UTF-16 or single bytes, holds a CR or an LF byte: bytes
    // without one hold no line, whatever they are read as.
    const qsizetype from = std::clamp<qsizetype>(searched, 0, received.size());
    if (indexOfByte(received, '\n', from) < 0 && indexOfByte(received, '\r', from) < 0)
        return std::nullopt;
    // Text of a peer that sends UTF-16 when its units hold a separator; the odd last byte of an
    // odd count belongs to no unit.
    if (holdsUtf16LineEnd(received)) {
        const auto units = QByteArrayView(received).first(received.size() - received.size() % 2);
        for (const Separator &separator : kSeparators) {
            if (indexOfSeparator(units, separator.utf16, true) >= 0)
                return LineFormat{true, separator.lineChange};
        }
    }
    for (const Separator &separator : kSeparators) {
        if (indexOfSeparator(received, separator.bytes, false) >= 0)
            return LineFormat{false, separator.lineChange};
    }
    return std::nullopt;
}

std::optional<LineBounds> firstLineBounds(QByteArrayView bytes, LineFormat format)
{
    const Separator &separator = separatorOf(format.lineChange);
    if (format.utf16) {
        const auto units = bytes.first(bytes.size() - bytes.size() % 2);
        const qsizetype at = indexOfSeparator(units, separator.utf16, true);
        if (at < 0)
            return std::nullopt;
        return LineBounds{at, at + separator.utf16.size()};
    }
    const qsizetype at = indexOfSeparator(bytes, separator.bytes, false);
    if (at < 0)
        return std::nullopt;
    return LineBounds{at, at + separator.bytes.size()};
}

bool decodeReceivedLine(QByteArrayView line, LineFormat format, QString &text)
{
    if (format.utf16) {
        text.resize(line.size() / 2);
        qFromLittleEndian<char16_t>(line.data(), text.size(), text.data());
        return false;
    }
    // ASCII, the usual line, is widened in place; it is UTF-8 as it stands.
    if (!line.isEmpty() && isAsciiBytes(line)) {
        text.resize(line.size());
        auto *units = reinterpret_cast<char16_t *>(text.data());
        for (qsizetype i = 0; i < line.size(); ++i)
            units[i] = uchar(line[i]);
        return false;
    }
    if (Private_IsUTF8(line, kUtf8CheckLimit)) {
        text = QString::fromUtf8(line);
        return false;
    }
    text = ansiToText(line.toByteArray());
    return true;
}

std::optional<ReceivedLine> firstReceivedLine(QByteArrayView bytes, LineFormat format)
{
    const std::optional<LineBounds> bounds = firstLineBounds(bytes, format);
    if (!bounds)
        return std::nullopt;
    ReceivedLine line{QString(), format.lineChange, false, bounds->end};
    line.ansi = decodeReceivedLine(bytes.first(bounds->length), format, line.text);
    return line;
}

QByteArray lfOfLastCr(const QByteArray &received, LineFormat format)
{
    if (format.lineChange != 3)
        return QByteArray();
    const Separator &separator = separatorOf(3);
    const QByteArrayView cr = format.utf16 ? separator.utf16 : separator.bytes;
    if (!QByteArrayView(received).endsWith(cr) || (format.utf16 && received.size() % 2 != 0))
        return QByteArray();
    return format.utf16 ? QByteArray("\n\0", 2) : QByteArray("\n");
}

LineCut cutReceivedLines(const QByteArray &received, qsizetype searched)
{
    LineCut cut;
    const std::optional<LineFormat> format = receivedLineFormat(received, searched);
    if (!format) {
        cut.rest = received;
        cut.searched = received.size();
        return cut;
    }
    qsizetype start = 0;
    while (std::optional<ReceivedLine> line =
               firstReceivedLine(QByteArrayView(received).sliced(start), *format)) {
        start += line->end;
        line->end = start;
        cut.lines.append(*std::move(line));
    }
    cut.rest = received.mid(start);
    cut.lfOfLastCr = lfOfLastCr(received, *format);
    return cut;
}
