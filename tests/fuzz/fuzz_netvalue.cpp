// The value conversions of the socket on any received bytes. The input's first byte picks the
// type code (every supported one and some that are not), the rest are the bytes to read.
// A value read must have exactly the C++ type its code names, use the bytes it says it used,
// and turn back into those bytes (the missing high bytes of the last element as 0, a boolean
// as FF FF or 00 00). For a code that is not supported the rest is text to send instead, read
// as UTF-8 and as UTF-16: queued after other bytes it must give the bytes it gives alone.

#include "fuzzsupport.h"

#include "unisock/codec/ansicodepage.h"
#include "unisock/codec/netvalue.h"

#include <QtEndian>

namespace {

constexpr qint32 kTypeCodes[] = {
    NetTypeInt16,
    NetTypeInt32,
    NetTypeFloat,
    NetTypeDouble,
    NetTypeCurrency,
    NetTypeDate,
    NetTypeText,
    NetTypeBoolean,
    NetTypeByte,
    NetTypeArray + NetTypeInt16,
    NetTypeArray + NetTypeInt32,
    NetTypeArray + NetTypeFloat,
    NetTypeArray + NetTypeDouble,
    NetTypeArray + NetTypeCurrency,
    NetTypeArray + NetTypeDate,
    NetTypeArray + NetTypeText,
    NetTypeArray + NetTypeBoolean,
    NetTypeArray + NetTypeByte,
    // Not supported.
    NetTypeNone,
    1,
    9,
    NetTypeArray,
    NetTypeArray + 1,
    NetTypeArray + NetTypeArray + NetTypeInt16,
    -1,
    -NetTypeArray + NetTypeInt16,
};

// The bytes one element of a fixed-size type takes on the wire; 0 for text and byte arrays.
qsizetype elementSize(qint32 code)
{
    switch (code >= NetTypeArray ? code - NetTypeArray : code) {
    case NetTypeByte:
        return 1;
    case NetTypeInt16:
    case NetTypeBoolean:
        return 2;
    case NetTypeInt32:
    case NetTypeFloat:
        return 4;
    case NetTypeDouble:
    case NetTypeCurrency:
    case NetTypeDate:
        return 8;
    default:
        return 0;
    }
}

// `bytes` as the elements they start, each of `size` bytes, the last one completed with 0;
// booleans as FF FF or 00 00.
QByteArray completedElements(const QByteArray &bytes, qsizetype size, bool boolean)
{
    QByteArray elements;
    for (qsizetype offset = 0; offset < bytes.size(); offset += size) {
        QByteArray element = bytes.mid(offset, size);
        element.append(size - element.size(), '\0');
        if (boolean)
            element = QByteArray(2, element.count('\0') == 2 ? '\0' : '\xFF');
        elements += element;
    }
    return elements;
}

// A line separator that splits the text of a text array the way reading it did.
QString separatorOf(const QString &text)
{
    for (const QString &separator :
         {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r"), QString(QChar(0))}) {
        if (text.contains(separator))
            return separator;
    }
    return QStringLiteral("\r\n");
}

// A line in every text format is the text and its separator.
void checkSendText(const QString &text)
{
    const QString separator = QStringLiteral("\r\n");
    const QString line = text + separator;
    FUZZ_CHECK(QString::fromUtf8(textToSendBytes(text, 0, separator)) == line);
    FUZZ_CHECK(textToSendBytes(text, 1, separator) == textToAnsi(line));
    const QByteArray utf16 = textToSendBytes(text, 2, separator);
    FUZZ_CHECK(utf16.size() == line.size() * 2);
    for (qsizetype i = 0; i < line.size(); ++i)
        FUZZ_CHECK(qFromLittleEndian<char16_t>(utf16.constData() + 2 * i) == line.at(i).unicode());
}

// A line queued after bytes already waiting, as SendText queues it, in every text format and
// with every separator: the waiting bytes stay, the line's own bytes follow them.
void checkQueuedText(const QString &text)
{
    for (const qint32 format : {0, 1, 2}) {
        for (const QString &separator :
             {QStringLiteral("\r\n"), QStringLiteral("\n"), QString(QChar(0))}) {
            QByteArray queued("queued");
            appendTextToSendBytes(queued, text, format, separator);
            FUZZ_CHECK_DETAIL(queued == "queued" + textToSendBytes(text, format, separator),
                              fuzzVisible(text) + QStringLiteral(" in format ") +
                                  QString::number(format));
        }
    }
}

// `bytes` as little-endian UTF-16 units, an odd last byte left out: unpaired surrogates too.
QString utf16Text(const QByteArray &bytes)
{
    QString text(bytes.size() / 2, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(bytes.constData(), text.size(), text.data());
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzzBytes(data, size);
    if (input.isEmpty())
        return 0;
    const qint32 code = kTypeCodes[uchar(input.at(0)) % std::size(kTypeCodes)];
    const QByteArray bytes = input.mid(1);

    const std::optional<NetValueRead> read = netValueFromBytes(bytes, code);
    FUZZ_CHECK(read.has_value() == isNetTypeSupported(code));
    if (!read) {
        checkSendText(QString::fromUtf8(bytes));
        checkQueuedText(QString::fromUtf8(bytes));
        checkQueuedText(utf16Text(bytes));
        return 0;
    }
    FUZZ_CHECK(netTypeCode(read->value) == code);

    const qsizetype element = elementSize(code);
    const bool scalar = code < NetTypeArray && code != NetTypeText;
    const qsizetype used = scalar ? qMin(bytes.size(), element) : bytes.size();
    FUZZ_CHECK(read->consumed == used);

    const QString separator =
        code == NetTypeArray + NetTypeText ? separatorOf(ansiToText(bytes)) : QString();
    const std::optional<QByteArray> back = netValueToBytes(read->value, separator);
    FUZZ_CHECK(back.has_value());

    QByteArray expected = bytes.left(used);
    if (element > 0) {
        // A scalar read from no bytes is the type's zero, sent in full.
        if (scalar && expected.isEmpty())
            expected = QByteArray(element, '\0');
        const bool boolean = (code >= NetTypeArray ? code - NetTypeArray : code) == NetTypeBoolean;
        expected = completedElements(expected, element, boolean);
    }
    FUZZ_CHECK_DETAIL(*back == expected, QString::fromLatin1(back->toHex(' ')) +
                                             QStringLiteral(" instead of ") +
                                             QString::fromLatin1(expected.toHex(' ')));
    return 0;
}
