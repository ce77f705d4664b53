// The line cutter of the socket's text mode on any received bytes. Every received byte must
// be accounted for (the lines with their separators, then what stays), the data is split at
// one kind of separator (CR LF before LF before CR), and a line read as ANSI text must give
// back the bytes it came as.

#include "fuzzsupport.h"

#include "unisock/codec/ansicodepage.h"
#include "unisock/codec/linecutter.h"

#include <QtEndian>

namespace {

struct Separator
{
    QString text;
    qint32 lineChange;
};

const Separator kSeparators[] = {
    {QStringLiteral("\r\n"), 1}, {QStringLiteral("\n"), 2}, {QStringLiteral("\r"), 3}};

QString utf16Text(const QByteArray &bytes)
{
    QString text(bytes.size() / 2, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(bytes.constData(), text.size(), text.data());
    return text;
}

QByteArray utf16Bytes(const QString &text)
{
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data());
    return bytes;
}

// The separator the data is split at: the first kind present, in the text or in the bytes.
const Separator *separatorIn(const QString &text)
{
    for (const Separator &separator : kSeparators) {
        if (text.contains(separator.text))
            return &separator;
    }
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray received = fuzzBytes(data, size);
    const LineCut cut = cutReceivedLines(received);

    if (cut.lines.isEmpty()) {
        FUZZ_CHECK(cut.rest == received);
        FUZZ_CHECK(cut.lfOfLastCr.isEmpty());
        return 0;
    }

    // Text of a UTF-16 peer when its units hold a separator; else bytes.
    const Separator *utf16 = separatorIn(utf16Text(received));
    const Separator *separator = utf16 ? utf16 : separatorIn(QString::fromLatin1(received));
    FUZZ_CHECK(separator != nullptr);
    const QByteArray separatorBytes =
        utf16 ? utf16Bytes(separator->text) : separator->text.toLatin1();

    qsizetype start = 0;
    for (const ReceivedLine &line : cut.lines) {
        FUZZ_CHECK(line.lineChange == separator->lineChange);
        FUZZ_CHECK(line.end > start && line.end <= received.size());
        const QByteArray raw = received.mid(start, line.end - start);
        FUZZ_CHECK(raw.endsWith(separatorBytes));
        const QByteArray body = raw.chopped(separatorBytes.size());
        if (utf16) {
            FUZZ_CHECK(!line.ansi);
            FUZZ_CHECK(line.text == utf16Text(body));
            FUZZ_CHECK(!line.text.contains(separator->text));
        } else {
            FUZZ_CHECK(!body.contains(separatorBytes));
            if (line.ansi)
                FUZZ_CHECK_DETAIL(textToAnsi(line.text) == body, fuzzVisible(line.text));
        }
        start = line.end;
    }
    // What stays is exactly what follows the last line.
    FUZZ_CHECK(cut.rest == received.mid(start));
    const bool openCr = separator->lineChange == 3 && cut.rest.isEmpty();
    FUZZ_CHECK(cut.lfOfLastCr ==
               (openCr ? (utf16 ? QByteArray("\n\0", 2) : QByteArray("\n")) : QByteArray()));
    return 0;
}
