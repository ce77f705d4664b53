/*
 * Writes 16-bit mono PCM as a WAV file. wavHeader() builds the fixed 44-byte header from the rate
 * and sample count. writeWavFile() turns the samples into little-endian bytes and writes the
 * header, then the data, through a QSaveFile.
 */
#include "wavfile.h"

#include <QSaveFile>
#include <QtEndian>

namespace {

constexpr quint16 kChannels = 1;
constexpr quint16 kBitsPerSample = 16;
// 1 * 16 / 8 = 2 bytes per frame.
constexpr quint16 kBytesPerFrame = kChannels * kBitsPerSample / 8;
constexpr quint32 kHeaderSize = 44;

void appendLE32(QByteArray &bytes, quint32 value)
{
    char buffer[4];
    qToLittleEndian(value, buffer);
    bytes.append(buffer, sizeof buffer);
}

void appendLE16(QByteArray &bytes, quint16 value)
{
    char buffer[2];
    qToLittleEndian(value, buffer);
    bytes.append(buffer, sizeof buffer);
}

} // namespace

QByteArray wavHeader(int sampleRate, quint32 sampleCount)
{
    // For example, 48000 samples give 96000 data bytes.
    const quint32 dataBytes = sampleCount * kBytesPerFrame;
    QByteArray header;
    header.reserve(kHeaderSize);
    header.append("RIFF");
    // The RIFF size counts everything after its own first 8 bytes: 36 + 96000 = 96036 in that
    // example.
    appendLE32(header, kHeaderSize - 8 + dataBytes);
    header.append("WAVE");
    header.append("fmt ");
    appendLE32(header, 16); // size of the PCM format block
    appendLE16(header, 1);  // PCM
    appendLE16(header, kChannels);
    appendLE32(header, quint32(sampleRate));
    // Bytes per second, for example 22050 Hz * 2 = 44100.
    appendLE32(header, quint32(sampleRate) * kBytesPerFrame);
    appendLE16(header, kBytesPerFrame);
    appendLE16(header, kBitsPerSample);
    header.append("data");
    appendLE32(header, dataBytes);
    return header;
}

bool writeWavFile(const QString &path, const QVector<qint16> &samples, int sampleRate,
                  QString *error)
{
    // Left uninitialized because the next line overwrites every byte.
    QByteArray data(samples.size() * qsizetype(sizeof(qint16)), Qt::Uninitialized);
    qToLittleEndian<qint16>(samples.constData(), samples.size(), data.data());

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    file.write(wavHeader(sampleRate, quint32(samples.size())));
    file.write(data);
    // commit() replaces the target only when every write succeeded, and reports any earlier write
    // error.
    if (!file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
