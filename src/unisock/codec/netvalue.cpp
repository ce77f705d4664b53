#include "unisock/codec/netvalue.h"

#include "unisock/codec/ansicodepage.h"

#include <QList>
#include <QStringList>
#include <QtEndian>

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// How a value type is carried: the type on the wire and the conversions to and from it.
template <typename T> struct Wire
{
    using Type = T;
    static T to(T value) { return value; }
    static T from(T wire) { return wire; }
};

template <> struct Wire<bool>
{
    using Type = qint16;
    static qint16 to(bool value) { return value ? qint16(-1) : qint16(0); }
    static bool from(qint16 wire) { return wire != 0; }
};

template <> struct Wire<Currency>
{
    using Type = qint64;
    static qint64 to(Currency value) { return value.scaled; }
    static Currency from(qint64 wire) { return Currency{wire}; }
};

template <> struct Wire<OleDate>
{
    using Type = double;
    static double to(OleDate value) { return value.days; }
    static OleDate from(double wire) { return OleDate{wire}; }
};

// Writes the characters of `text` to `out`, one byte each, for as long as they are ASCII; answers
// how many it wrote. Eight characters at a time where SSE2 is there: a short line is a few steps.
qsizetype narrowAscii(QStringView text, char *out)
{
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    qsizetype done = 0;
#ifdef __SSE2__
    const auto asciiEight = [units](qsizetype at, __m128i &eight) {
        eight = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + at));
        const __m128i above = _mm_and_si128(eight, _mm_set1_epi16(short(0xff80)));
        return _mm_movemask_epi8(_mm_cmpeq_epi16(above, _mm_setzero_si128())) == 0xffff;
    };
    __m128i eight;
    for (; done + 8 <= size && asciiEight(done, eight); done += 8)
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + done), _mm_packus_epi16(eight, eight));
    // Fewer than eight left after ASCII only: they go as the last eight, overlapping what is
    // written already.
    if (done < size && size - done < 8 && size >= 8 && asciiEight(size - 8, eight)) {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + size - 8),
                         _mm_packus_epi16(eight, eight));
        done = size;
    }
#endif
    for (; done < size && units[done] < 0x80; ++done)
        out[done] = char(units[done]);
    return done;
}

template <typename T> constexpr qsizetype wireSize = qsizetype(sizeof(typename Wire<T>::Type));

template <typename T> void appendValue(QByteArray &bytes, T value)
{
    using WireType = typename Wire<T>::Type;
    char wire[sizeof(WireType)];
    qToLittleEndian<WireType>(Wire<T>::to(value), wire);
    bytes.append(wire, sizeof wire);
}

// The value in the `count` bytes at `data`, count at most the wire size; missing high bytes are 0.
template <typename T> T readValue(const char *data, qsizetype count)
{
    using WireType = typename Wire<T>::Type;
    char wire[sizeof(WireType)] = {};
    std::copy_n(data, count, wire);
    return Wire<T>::from(qFromLittleEndian<WireType>(wire));
}

template <typename T> QByteArray scalarToBytes(const QVariant &value)
{
    QByteArray bytes;
    appendValue(bytes, value.value<T>());
    return bytes;
}

template <typename T> QByteArray arrayToBytes(const QVariant &value)
{
    const auto elements = value.value<QList<T>>();
    QByteArray bytes;
    bytes.reserve(elements.size() * wireSize<T>);
    for (const T &element : elements)
        appendValue(bytes, element);
    return bytes;
}

template <typename T> NetValueRead scalarFromBytes(const QByteArray &bytes)
{
    const qsizetype count = qMin(bytes.size(), wireSize<T>);
    return {QVariant::fromValue(readValue<T>(bytes.constData(), count)), count};
}

template <typename T> NetValueRead arrayFromBytes(const QByteArray &bytes)
{
    QList<T> elements;
    elements.reserve((bytes.size() + wireSize<T> - 1) / wireSize<T>);
    for (qsizetype offset = 0; offset < bytes.size(); offset += wireSize<T>) {
        const qsizetype count = qMin(bytes.size() - offset, wireSize<T>);
        elements.append(readValue<T>(bytes.constData() + offset, count));
    }
    return {QVariant::fromValue(elements), bytes.size()};
}

QStringList splitTextArray(const QString &text)
{
    for (const QString &separator :
         {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r"), QString(QChar(0))}) {
        if (text.contains(separator))
            return text.split(separator);
    }
    return {text};
}

} // namespace

qint32 netTypeCode(const QVariant &value)
{
    struct Entry
    {
        QMetaType type;
        qint32 code;
    };
    static const Entry entries[] = {
        {QMetaType::fromType<qint16>(), NetTypeInt16},
        {QMetaType::fromType<qint32>(), NetTypeInt32},
        {QMetaType::fromType<float>(), NetTypeFloat},
        {QMetaType::fromType<double>(), NetTypeDouble},
        {QMetaType::fromType<Currency>(), NetTypeCurrency},
        {QMetaType::fromType<OleDate>(), NetTypeDate},
        {QMetaType::fromType<QString>(), NetTypeText},
        {QMetaType::fromType<bool>(), NetTypeBoolean},
        {QMetaType::fromType<quint8>(), NetTypeByte},
        {QMetaType::fromType<QList<qint16>>(), NetTypeArray + NetTypeInt16},
        {QMetaType::fromType<QList<qint32>>(), NetTypeArray + NetTypeInt32},
        {QMetaType::fromType<QList<float>>(), NetTypeArray + NetTypeFloat},
        {QMetaType::fromType<QList<double>>(), NetTypeArray + NetTypeDouble},
        {QMetaType::fromType<QList<Currency>>(), NetTypeArray + NetTypeCurrency},
        {QMetaType::fromType<QList<OleDate>>(), NetTypeArray + NetTypeDate},
        {QMetaType::fromType<QStringList>(), NetTypeArray + NetTypeText},
        {QMetaType::fromType<QList<bool>>(), NetTypeArray + NetTypeBoolean},
        {QMetaType::fromType<QByteArray>(), NetTypeArray + NetTypeByte},
    };
    const QMetaType type = value.metaType();
    for (const Entry &entry : entries) {
        if (entry.type == type)
            return entry.code;
    }
    return NetTypeNone;
}

bool isNetTypeSupported(qint32 typeCode)
{
    switch (typeCode >= NetTypeArray ? typeCode - NetTypeArray : typeCode) {
    case NetTypeInt16:
    case NetTypeInt32:
    case NetTypeFloat:
    case NetTypeDouble:
    case NetTypeCurrency:
    case NetTypeDate:
    case NetTypeText:
    case NetTypeBoolean:
    case NetTypeByte:
        return true;
    default:
        return false;
    }
}

std::optional<QByteArray> netValueToBytes(const QVariant &value, const QString &lineSeparator)
{
    switch (netTypeCode(value)) {
    case NetTypeInt16:
        return scalarToBytes<qint16>(value);
    case NetTypeInt32:
        return scalarToBytes<qint32>(value);
    case NetTypeFloat:
        return scalarToBytes<float>(value);
    case NetTypeDouble:
        return scalarToBytes<double>(value);
    case NetTypeCurrency:
        return scalarToBytes<Currency>(value);
    case NetTypeDate:
        return scalarToBytes<OleDate>(value);
    case NetTypeText:
        return textToAnsi(value.toString());
    case NetTypeBoolean:
        return scalarToBytes<bool>(value);
    case NetTypeByte:
        return scalarToBytes<quint8>(value);
    case NetTypeArray + NetTypeInt16:
        return arrayToBytes<qint16>(value);
    case NetTypeArray + NetTypeInt32:
        return arrayToBytes<qint32>(value);
    case NetTypeArray + NetTypeFloat:
        return arrayToBytes<float>(value);
    case NetTypeArray + NetTypeDouble:
        return arrayToBytes<double>(value);
    case NetTypeArray + NetTypeCurrency:
        return arrayToBytes<Currency>(value);
    case NetTypeArray + NetTypeDate:
        return arrayToBytes<OleDate>(value);
    case NetTypeArray + NetTypeText:
        return textToAnsi(value.toStringList().join(lineSeparator));
    case NetTypeArray + NetTypeBoolean:
        return arrayToBytes<bool>(value);
    case NetTypeArray + NetTypeByte:
        return value.toByteArray();
    default:
        return std::nullopt;
    }
}

std::optional<NetValueRead> netValueFromBytes(const QByteArray &bytes, qint32 typeCode)
{
    switch (typeCode) {
    case NetTypeInt16:
        return scalarFromBytes<qint16>(bytes);
    case NetTypeInt32:
        return scalarFromBytes<qint32>(bytes);
    case NetTypeFloat:
        return scalarFromBytes<float>(bytes);
    case NetTypeDouble:
        return scalarFromBytes<double>(bytes);
    case NetTypeCurrency:
        return scalarFromBytes<Currency>(bytes);
    case NetTypeDate:
        return scalarFromBytes<OleDate>(bytes);
    case NetTypeText:
        return NetValueRead{ansiToText(bytes), bytes.size()};
    case NetTypeBoolean:
        return scalarFromBytes<bool>(bytes);
    case NetTypeByte:
        return scalarFromBytes<quint8>(bytes);
    case NetTypeArray + NetTypeInt16:
        return arrayFromBytes<qint16>(bytes);
    case NetTypeArray + NetTypeInt32:
        return arrayFromBytes<qint32>(bytes);
    case NetTypeArray + NetTypeFloat:
        return arrayFromBytes<float>(bytes);
    case NetTypeArray + NetTypeDouble:
        return arrayFromBytes<double>(bytes);
    case NetTypeArray + NetTypeCurrency:
        return arrayFromBytes<Currency>(bytes);
    case NetTypeArray + NetTypeDate:
        return arrayFromBytes<OleDate>(bytes);
    case NetTypeArray + NetTypeText:
        return NetValueRead{bytes.isEmpty() ? QStringList() : splitTextArray(ansiToText(bytes)),
                            bytes.size()};
    case NetTypeArray + NetTypeBoolean:
        return arrayFromBytes<bool>(bytes);
    case NetTypeArray + NetTypeByte:
        return NetValueRead{bytes, bytes.size()};
    default:
        return std::nullopt;
    }
}

QByteArray textToSendBytes(const QString &text, qint32 textFormat, const QString &lineSeparator)
{
    switch (textFormat) {
    case 0:
        return (text + lineSeparator).toUtf8();
    case 1:
        return textToAnsi(text + lineSeparator);
    default: {
        const QString line = text + lineSeparator;
        QByteArray bytes(line.size() * 2, Qt::Uninitialized);
        qToLittleEndian<char16_t>(line.utf16(), line.size(), bytes.data());
        return bytes;
    }
    }
}

void appendTextToSendBytes(QByteArray &bytes, const QString &text, qint32 textFormat,
                           const QString &lineSeparator)
{
    // ASCII is its own UTF-8: a byte per character, written in place.
    if (textFormat == 0) {
        const qsizetype at = bytes.size();
        bytes.resize(at + text.size() + lineSeparator.size());
        char *out = bytes.data() + at;
        if (narrowAscii(text, out) == text.size() &&
            narrowAscii(lineSeparator, out + text.size()) == lineSeparator.size())
            return;
        bytes.resize(at);
    }
    bytes.append(textToSendBytes(text, textFormat, lineSeparator));
}
