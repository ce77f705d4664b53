#include "output.h"

#include <QString>

#include <cstdio>

namespace {

void write(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

namespace Output {

void line(const QString &text)
{
    write(stdout, text);
}

void error(const QString &text)
{
    write(stderr, QStringLiteral("unisock-demo: ") + text);
}

void note(const QString &text)
{
    write(stderr, text);
}

} // namespace Output
