// The UTF-8 checks of the socket on any bytes. The input's first two bytes are the limit (a
// signed 16-bit number, little-endian), the rest are the bytes checked. Text that is UTF-8
// must be taken as such whatever the limit; a sequence cut by the end of the bytes must not.

#include "fuzzsupport.h"

#include "unisock/codec/utf8text.h"

#include <QtEndian>

#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzzBytes(data, size);
    if (input.size() < 2)
        return 0;
    const qint32 limit = qFromLittleEndian<qint16>(input.constData());
    const QByteArray bytes = input.mid(2);

    const bool isUtf8 = Private_IsUTF8(bytes, limit);
    if (bytes.isEmpty() || limit < 1) {
        FUZZ_CHECK(!isUtf8);
        return 0;
    }
    // A limit past the end checks all bytes, however far past.
    if (limit >= bytes.size())
        FUZZ_CHECK(isUtf8 == Private_IsUTF8(bytes, std::numeric_limits<qint32>::max()));

    const QString text = Private_UTF8ToUnicode(bytes);
    const bool strictUtf8 = text.toUtf8() == bytes;
    if (strictUtf8) {
        FUZZ_CHECK(isUtf8);
        FUZZ_CHECK(Private_IsUTF8(bytes, 1));
        // The start of a three-byte sequence at the end is cut there.
        FUZZ_CHECK(!Private_IsUTF8(bytes + QByteArray("\xE2\x82"), bytes.size() + 2));
        FUZZ_CHECK(Private_UnicodeToUTF8(text) == bytes);
    }
    FUZZ_CHECK(Private_UTF8ToUnicode(Private_UnicodeToUTF8(text)) == text);
    return 0;
}
