#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

/// True when the first `limit` bytes of `bytes` read as UTF-8 (with its old 5- and 6-byte
/// sequences); false for no bytes or a limit below 1. A sequence whose continuation bytes run
/// past `limit` counts as complete once its first byte at or beyond `limit` is a continuation
/// byte; a sequence cut by the end of `bytes` is incomplete and gives false. Bytes FE and FF are
/// passed over.
bool Private_IsUTF8(QByteArrayView bytes, qint32 limit);

/// `text` as UTF-8; no bytes for an empty text.
QByteArray Private_UnicodeToUTF8(const QString &text);

/// `bytes` read as UTF-8 (invalid sequences become U+FFFD); an empty text for no bytes.
QString Private_UTF8ToUnicode(const QByteArray &bytes);
