#include "unisock/codec/ansicodepage.h"

#include "unisock/codec/codeclog.h"

#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

constexpr char kAnsiCodePage[] = "WINDOWS-1252";
// QString's units in the machine's byte order, so that iconv reads and writes them in place.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr char kTextUnits[] = "UTF-16LE";
#else
constexpr char kTextUnits[] = "UTF-16BE";
#endif

bool isUndefinedAnsiByte(char16_t value)
{
    return value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D;
}

// One iconv conversion descriptor, closed on destruction.
class IconvConverter
{
public:
    IconvConverter(const char *to, const char *from) : m_descriptor(iconv_open(to, from))
    {
        if (!isValid())
            warnUnavailable(from, to);
    }
    ~IconvConverter()
    {
        if (isValid())
            iconv_close(m_descriptor);
    }
    IconvConverter(const IconvConverter &) = delete;
    IconvConverter &operator=(const IconvConverter &) = delete;

    bool isValid() const { return m_descriptor != reinterpret_cast<iconv_t>(-1); }

    // Converts until the input is used up (true) or iconv stops (false, errno tells why); the
    // pointers and counts are advanced past what was converted.
    bool convert(const char *&in, size_t &inLeft, char *&out, size_t &outLeft)
    {
        auto *input = const_cast<char *>(in);
        const bool done = iconv(m_descriptor, &input, &inLeft, &out, &outLeft) != size_t(-1);
        in = input;
        return done;
    }

private:
    static void warnUnavailable(const char *from, const char *to)
    {
        // Once per process: without the iconv modules every conversion would repeat it.
        static const bool warned = [&] {
            qCWarning(lcNetCodec, "iconv cannot convert %s to %s; using Latin-1 instead", from, to);
            return true;
        }();
        Q_UNUSED(warned);
    }

    iconv_t m_descriptor;
};

} // namespace

QByteArray textToAnsi(const QString &text)
{
    if (text.isEmpty())
        return {};
    IconvConverter converter(kAnsiCodePage, kTextUnits);
    if (!converter.isValid())
        return text.toLatin1();

    // Windows-1252 has one byte per character and every character it holds is one UTF-16 unit,
    // so the output never outgrows one byte per unit.
    QByteArray ansi(text.size(), Qt::Uninitialized);
    const auto *begin = reinterpret_cast<const char *>(text.utf16());
    const char *in = begin;
    size_t inLeft = size_t(text.size()) * 2;
    char *out = ansi.data();
    size_t outLeft = size_t(ansi.size());

    // iconv stops at a character it cannot convert (EILSEQ) or at an unpaired high surrogate at
    // the end (EINVAL). Such a character becomes "?", except the five C1 controls that stand for
    // the undefined bytes; then the conversion goes on after it.
    while (!converter.convert(in, inLeft, out, outLeft)) {
        if (errno != EILSEQ && errno != EINVAL)
            break;
        const qsizetype index = (in - begin) / 2;
        const QChar unit = text.at(index);
        qsizetype units = 1;
        if (isUndefinedAnsiByte(unit.unicode())) {
            *out = char(unit.unicode());
        } else {
            *out = '?';
            if (unit.isHighSurrogate() && index + 1 < text.size() &&
                text.at(index + 1).isLowSurrogate())
                units = 2;
        }
        ++out;
        --outLeft;
        in += units * 2;
        inLeft -= size_t(units) * 2;
    }
    ansi.truncate(out - ansi.constData());
    return ansi;
}

QString ansiToText(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    IconvConverter converter(kTextUnits, kAnsiCodePage);
    if (!converter.isValid())
        return QString::fromLatin1(bytes);

    QString text(bytes.size(), Qt::Uninitialized);
    auto *begin = reinterpret_cast<char *>(text.data());
    const char *in = bytes.constData();
    size_t inLeft = size_t(bytes.size());
    char *out = begin;
    size_t outLeft = size_t(bytes.size()) * 2;

    // iconv refuses the five undefined bytes (EILSEQ); each becomes the C1 control of its number.
    while (!converter.convert(in, inLeft, out, outLeft)) {
        if (errno != EILSEQ)
            break;
        const char16_t unit = uchar(*in);
        std::memcpy(out, &unit, sizeof unit);
        out += sizeof unit;
        outLeft -= sizeof unit;
        ++in;
        --inLeft;
    }
    text.truncate((out - begin) / 2);
    return text;
}
