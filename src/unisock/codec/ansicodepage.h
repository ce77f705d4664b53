#pragma once

#include <QByteArray>
#include <QString>

// The ANSI code page of the socket's text conversions is Windows-1252, converted with iconv.
//
// - A character Windows-1252 cannot hold becomes one "?" (a surrogate pair counts as one
//   character, an unpaired surrogate as one too); no transliteration.
// - The five bytes Windows-1252 leaves undefined (81, 8D, 8F, 90, 9D) stand for the C1 control
//   characters of the same number (U+0081, U+008D, U+008F, U+0090, U+009D), both ways, as
//   Windows itself converts them. Every byte value therefore survives bytes -> text -> bytes.

/// `text` in Windows-1252, one byte per character; "?" for characters it cannot hold.
QByteArray textToAnsi(const QString &text);

/// `bytes` read as Windows-1252, one character per byte.
QString ansiToText(const QByteArray &bytes);
