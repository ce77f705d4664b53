#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

// The values the socket sends and takes, as QVariant, and their byte layouts (little-endian):
//
//   code  value                   C++ type in the QVariant   bytes
//      2  16-bit integer          qint16                     2, two's complement
//      3  32-bit integer          qint32                     4, two's complement
//      4  32-bit float            float                      4, IEEE 754 single
//      5  64-bit float            double                     8, IEEE 754 double
//      6  currency                Currency                   8, value x 10000 as 64-bit integer
//      7  date                    OleDate                    8, IEEE 754 double of the day count
//      8  text                    QString                    the text in the ANSI code page
//     11  boolean                 bool                       2, true = FF FF, false = 00 00
//     17  byte                    quint8                     1
//
// NetTypeArray added to a code is an array of that element type: QList<qint16>, QList<qint32>,
// QList<float>, QList<double>, QList<Currency>, QList<OleDate>, QStringList, QList<bool> and
// QByteArray for bytes. Arrays are their elements' bytes one after the other; a text array is
// its elements joined with the line separator.

/// A currency amount as the wire carries it: the amount times 10000.
struct Currency
{
    qint64 scaled = 0;
};

/// A date as the wire carries it: days since 30 December 1899, the fraction being the time of day.
struct OleDate
{
    double days = 0;
};

inline bool operator==(Currency a, Currency b)
{
    return a.scaled == b.scaled;
}
inline bool operator!=(Currency a, Currency b)
{
    return !(a == b);
}
inline bool operator==(OleDate a, OleDate b)
{
    return a.days == b.days;
}
inline bool operator!=(OleDate a, OleDate b)
{
    return !(a == b);
}

Q_DECLARE_METATYPE(Currency)
Q_DECLARE_METATYPE(OleDate)

/// Type codes of the values the socket sends and takes (the `VarType` numbers).
enum NetTypeCode : qint32
{
    NetTypeNone = 0,
    NetTypeInt16 = 2,
    NetTypeInt32 = 3,
    NetTypeFloat = 4,
    NetTypeDouble = 5,
    NetTypeCurrency = 6,
    NetTypeDate = 7,
    NetTypeText = 8,
    NetTypeBoolean = 11,
    NetTypeByte = 17,
    NetTypeArray = 8192,
};

/// The type code of `value` (a scalar code, or NetTypeArray plus the element's code); the C++
/// type must be exactly the one listed above. NetTypeNone for an invalid variant or any other type.
qint32 netTypeCode(const QVariant &value);

/// True when `typeCode` is a scalar code above or NetTypeArray plus one of them.
bool isNetTypeSupported(qint32 typeCode);

/// The bytes that send `value`, per the layouts above; text arrays are joined with
/// `lineSeparator`. No bytes for an empty text or array. nullopt when the type is not supported.
std::optional<QByteArray> netValueToBytes(const QVariant &value, const QString &lineSeparator);

/// A value read from received bytes, and how many of those bytes it used.
struct NetValueRead
{
    QVariant value;
    qsizetype consumed = 0;
};

/// The value of type `typeCode` at the front of `bytes`, which the caller has already cut to the
/// count it wants to take. Scalars use at most their size in bytes (a byte uses one); fewer bytes
/// fill the value's low bytes, the rest being 0. Text uses all bytes, converted from the ANSI code
/// page. Arrays use all bytes: a byte array is the bytes, other arrays have as many elements as
/// the bytes start (the last one's missing bytes being 0), and a text array is the text split at
/// CR LF if it has one, else at LF, else at CR, else at NUL. No bytes give the type's zero or
/// empty value, using none. nullopt when the type is not supported.
std::optional<NetValueRead> netValueFromBytes(const QByteArray &bytes, qint32 typeCode);

/// The bytes that send `text` followed by `lineSeparator`, by `textFormat`:
/// 0 = UTF-8; 1 = the ANSI code page, Windows-1252, one byte per character ("?" for one it
/// cannot hold), so that a line that arrived as ANSI text goes back as the bytes it came as;
/// any other value = UTF-16 little-endian.
QByteArray textToSendBytes(const QString &text, qint32 textFormat, const QString &lineSeparator);

/// Appends the bytes of textToSendBytes() to `bytes`. ASCII text in UTF-8 goes straight into
/// `bytes`, without a text or an array of its own: the way one short line after another is
/// queued for sending.
void appendTextToSendBytes(QByteArray &bytes, const QString &text, qint32 textFormat,
                           const QString &lineSeparator);
