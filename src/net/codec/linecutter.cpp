#include "net/codec/linecutter.h"

#include "net/codec/ansicodepage.h"
#include "net/codec/utf8text.h"

#include <QByteArrayView>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

struct Separator
{
    const char *text;
    qint32 lineChange;
};

// In the order they are looked for: the first kind present is the one the data is split at.
constexpr Separator kSeparators[] = {{"\r\n", 1}, {"\n", 2}, {"\r", 3}};

// Checking more than this many bytes of a line for UTF-8 is not worth it.
constexpr qint32 kUtf8CheckLimit = 2048;

QString fromUtf16LE(const QByteArray &bytes, qsizetype units)
{
    QString text(units, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(bytes.constData(), units, text.data());
    return text;
}

QByteArray toUtf16LE(const QString &text)
{
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data());
    return bytes;
}

// Lines of a peer that sends UTF-16 text. The odd last byte of an odd count belongs to no UTF-16
// unit: it is the first half of a unit still on its way, so it stays after the unfinished line.
std::optional<LineCut> cutUtf16Lines(const QByteArray &received)
{
    const qsizetype units = received.size() / 2;
    const QString text = fromUtf16LE(received, units);
    for (const Separator &separator : kSeparators) {
        const QString separatorText = QString::fromLatin1(separator.text);
        if (!text.contains(separatorText))
            continue;
        QStringList pieces = text.split(separatorText);
        const QString unfinished = pieces.takeLast();
        LineCut cut;
        qsizetype end = 0;
        for (const QString &piece : std::as_const(pieces)) {
            end += (piece.size() + separatorText.size()) * 2;
            cut.lines.append({piece, separator.lineChange, false, end});
        }
        cut.rest = toUtf16LE(unfinished) + received.mid(units * 2);
        if (separator.lineChange == 3 && cut.rest.isEmpty())
            cut.lfOfLastCr = QByteArray("\n\0", 2);
        return cut;
    }
    return std::nullopt;
}

ReceivedLine byteLine(const QByteArray &line, qint32 lineChange, qsizetype end)
{
    if (Private_IsUTF8(line, kUtf8CheckLimit))
        return {Private_UTF8ToUnicode(line), lineChange, false, end};
    return {ansiToText(line), lineChange, true, end};
}

// Lines of a peer that sends single-byte text: UTF-8 or the ANSI code page.
LineCut cutByteLines(const QByteArray &received)
{
    LineCut cut;
    for (const Separator &separator : kSeparators) {
        const QByteArray separatorBytes(separator.text);
        if (!received.contains(separatorBytes))
            continue;
        qsizetype start = 0;
        for (qsizetype end = received.indexOf(separatorBytes); end >= 0;
             end = received.indexOf(separatorBytes, start)) {
            const QByteArray line = received.mid(start, end - start);
            start = end + separatorBytes.size();
            cut.lines.append(byteLine(line, separator.lineChange, start));
        }
        cut.rest = received.mid(start);
        if (separator.lineChange == 3 && cut.rest.isEmpty())
            cut.lfOfLastCr = QByteArray("\n");
        return cut;
    }
    cut.rest = received;
    return cut;
}

} // namespace

LineCut cutReceivedLines(const QByteArray &received, qsizetype searched)
{
    // Every separator of either form, UTF-16 or single bytes, holds a CR or an LF byte: bytes
    // without one hold no line, whatever they are read as.
    const qsizetype from = std::clamp<qsizetype>(searched, 0, received.size());
    const auto unsearched = QByteArrayView(received).sliced(from);
    if (!unsearched.contains('\n') && !unsearched.contains('\r')) {
        LineCut cut;
        cut.rest = received;
        cut.searched = received.size();
        return cut;
    }
    if (auto utf16 = cutUtf16Lines(received))
        return *std::move(utf16);
    return cutByteLines(received);
}
