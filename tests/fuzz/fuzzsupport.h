#pragma once

// What every fuzz target shares: the libFuzzer entry points, a check that stops the run on a
// broken property, and the ways the targets cut their input into values.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);

/// Stops the run with the broken property on standard error: libFuzzer keeps the input as a
/// crash, the corpus replay fails its test.
[[noreturn]] inline void fuzzFailure(const char *condition, const char *file, int line,
                                     const QString &detail)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
    if (!detail.isEmpty())
        std::fprintf(stderr, "  %s\n", detail.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                                      \
    ((condition) ? void() : fuzzFailure(#condition, __FILE__, __LINE__, QString()))
#define FUZZ_CHECK_DETAIL(condition, detail)                                                       \
    ((condition) ? void() : fuzzFailure(#condition, __FILE__, __LINE__, (detail)))

/// The input as bytes that stay where libFuzzer put them, so that a read past the end of the
/// input is a read past the end of its buffer, which AddressSanitizer sees.
inline QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

/// The input cut at TAB into `count` pieces: the last one takes the rest, TABs included; missing
/// pieces are empty. Inputs stay readable text, and a piece holds any other byte.
inline QList<QByteArray> fuzzPieces(const QByteArray &bytes, int count)
{
    QList<QByteArray> pieces;
    qsizetype start = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype tab = i + 1 < count ? bytes.indexOf('\t', start) : -1;
        if (start > bytes.size()) {
            pieces.append(QByteArray());
        } else if (tab < 0) {
            pieces.append(bytes.mid(start));
            start = bytes.size() + 1;
        } else {
            pieces.append(bytes.mid(start, tab - start));
            start = tab + 1;
        }
    }
    return pieces;
}

/// `text` with the characters below U+0020 and above U+007E written as \uXXXX, for messages.
inline QString fuzzVisible(const QString &text)
{
    QString shown;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            shown += c;
        else
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return shown;
}
