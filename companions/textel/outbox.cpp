/*
 * Formats and appends outbox lines. outboxLine puts a timestamp and the text on one line, and
 * appendToOutbox creates the folder and writes the line at the end of the file. Failures come back
 * as false with a message.
 */
#include "outbox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

QByteArray outboxLine(const QDateTime &when, const QString &text)
{
    // The stamp carries no time zone and no milliseconds. A newline inside the text is not
    // escaped, so a multi-line message spans several lines of the file.
    const QString stamp = when.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    return (stamp + QLatin1Char('\t') + text + QLatin1Char('\n')).toUtf8();
}

bool appendToOutbox(const QString &path, const QByteArray &line, QString *error)
{
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also returns true when the folder already exists.
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create the outbox folder %1").arg(folder);
        return false;
    }
    // Unbuffered append: the line goes out in one write, whole even when several messages
    // arrive at once.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        *error = QStringLiteral("cannot open the outbox %1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.write(line) != line.size()) {
        *error = QStringLiteral("cannot write to the outbox %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
