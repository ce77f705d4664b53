#pragma once

#include <QString>

/// Writes `bytes` to `path`, whole and atomically: the file holds either all of the new bytes
/// or what it held before. A link at `path` is replaced by the file, never followed. Returns
/// false, with *error set, on failure.
bool writeFileBytes(const QString &path, const QByteArray &bytes, QString *error);

/// Writes `text` as UTF-8 to `path`, as writeFileBytes does.
bool writeTextFile(const QString &path, const QString &text, QString *error);
