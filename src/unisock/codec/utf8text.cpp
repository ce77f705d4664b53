#include "unisock/codec/utf8text.h"

#include <cstring>

namespace {

// The number of continuation bytes a lead byte 192..253 announces. The masks are tested from the
// longest sequence down, so every byte in that range matches one of them.
int continuationCount(uchar lead)
{
    static constexpr struct
    {
        uchar mask;
        int count;
    } kinds[] = {{252, 5}, {248, 4}, {240, 3}, {224, 2}, {192, 1}};
    for (const auto &kind : kinds) {
        if ((lead & kind.mask) == kind.mask)
            return kind.count;
    }
    return 0;
}

} // namespace

bool Private_IsUTF8(QByteArrayView bytes, qint32 limit)
{
    if (bytes.isEmpty() || limit < 1)
        return false;
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    const qsizetype size = bytes.size();
    const qsizetype end = qMin<qsizetype>(limit, size);

    qsizetype position = 0;
    while (position < end) {
        // Runs of ASCII, what most lines are made of, eight bytes at a time.
        for (quint64 word; end - position >= 8; position += 8) {
            std::memcpy(&word, data + position, sizeof word);
            if (word & 0x8080808080808080u)
                break;
        }
        if (position >= end)
            break;
        const uchar lead = data[position];
        ++position;
        if (lead < 128 || lead == 254 || lead == 255)
            continue;
        if (lead <= 191)
            return false;
        for (int count = continuationCount(lead); count > 0; --count, ++position) {
            // A sequence cut by the end of the bytes is incomplete: the bytes are not UTF-8 (a
            // Windows-1252 line ending in, say, "Ã" keeps its bytes instead of becoming U+FFFD).
            if (position >= size)
                return false;
            const uchar next = data[position];
            if (next < 128 || next > 191)
                return false;
            // A sequence cut by the limit counts as complete.
            if (position >= end)
                return true;
        }
    }
    return true;
}

QByteArray Private_UnicodeToUTF8(const QString &text)
{
    if (text.isEmpty())
        return {};
    return text.toUtf8();
}

QString Private_UTF8ToUnicode(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    return QString::fromUtf8(bytes);
}
