#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

/// The 44-byte header of a PCM WAV file holding `sampleCount` 16-bit mono samples at
/// `sampleRate` Hz (RIFF, "fmt " and "data" chunks, little-endian).
QByteArray wavHeader(int sampleRate, quint32 sampleCount);

/// Writes `samples` as a WAV file at `path`, all at once: the file is replaced only when the
/// whole of it was written. False, with the reason in `error`, when that failed.
bool writeWavFile(const QString &path, const QVector<qint16> &samples, int sampleRate,
                  QString *error);
