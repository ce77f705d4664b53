#pragma once

#include <QString>

/// Writes `text` as UTF-8 to `path`, whole and atomically: the file holds either all of the
/// new text or what it held before. Returns false, with *error set, on failure.
bool writeTextFile(const QString &path, const QString &text, QString *error);
