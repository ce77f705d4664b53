// The ANSI code page (Windows-1252) on any input, both ways. As bytes, the input must give one
// character per byte and come back as the same bytes. As UTF-16 text (little-endian units, an
// odd last byte left out, so unpaired surrogates come too), it must give one byte per
// character, a surrogate pair counting as one: the character itself, or "?" when the code page
// cannot hold it.

#include "fuzzsupport.h"

#include "unisock/codec/ansicodepage.h"

#include <QtEndian>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const QString text = ansiToText(bytes);
    FUZZ_CHECK(text.size() == bytes.size());
    FUZZ_CHECK(textToAnsi(text) == bytes);

    QString units(bytes.size() / 2, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(bytes.constData(), units.size(), units.data());
    const QByteArray ansi = textToAnsi(units);

    qsizetype character = 0;
    for (qsizetype i = 0; i < units.size(); ++character) {
        const bool pair = units.at(i).isHighSurrogate() && i + 1 < units.size() &&
                          units.at(i + 1).isLowSurrogate();
        const QString original = units.mid(i, pair ? 2 : 1);
        i += original.size();
        FUZZ_CHECK_DETAIL(character < ansi.size(), fuzzVisible(units));
        const char byte = ansi.at(character);
        FUZZ_CHECK_DETAIL(byte == '?' || ansiToText(QByteArray(1, byte)) == original,
                          fuzzVisible(original));
    }
    FUZZ_CHECK_DETAIL(ansi.size() == character, fuzzVisible(units));
    return 0;
}
