#pragma once

#include <QByteArray>
#include <QString>

class QDateTime;

/// One line of the outbox, in UTF-8: `when` in local time as yyyy-MM-ddTHH:mm:ss, a tab, the
/// text as it is, a newline.
QByteArray outboxLine(const QDateTime &when, const QString &text);

/// Appends `line` to the file at `path` in one write, creating the file and its folders as
/// needed. False, with the reason in `error`, when that failed.
bool appendToOutbox(const QString &path, const QByteArray &line, QString *error);
