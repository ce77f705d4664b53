#pragma once

class QString;

/// What the demo tells its user: results on standard output, one line each and flushed at
/// once so that a program reading the pipe sees every line as it happens, and complaints on
/// standard error. Both in UTF-8.
namespace Output {

/// Writes `text` and a line feed to standard output.
void line(const QString &text);
/// Writes "unisock-demo: " followed by `text` and a line feed to standard error.
void error(const QString &text);
/// Writes `text` and a line feed to standard error, without the program's name.
void note(const QString &text);

} // namespace Output
