/*
 * Checks wavHeader, which builds the 44-byte header of a 16-bit mono PCM file from a sample rate
 * and a sample count. Also checks writeWavFile, which writes that header followed by the samples.
 * When the folder is missing, it must fail, name the path in its error and leave no file behind.
 */
#include "userfolders.h"
#include "wavfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

class TestWavFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void header_data();
    void header();
    void writesHeaderAndSamples();
    void unwritablePathLeavesNothing();

private:
    QTemporaryDir m_home;
};

void TestWavFile::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(useUserFoldersIn(m_home.path()));
}

void TestWavFile::header_data()
{
    QTest::addColumn<int>("sampleRate");
    // A count of samples: the data size is twice this number, so 3 samples give 6 data bytes and a
    // RIFF size of 36 + 6 = 42.
    QTest::addColumn<quint32>("sampleCount");
    QTest::addColumn<QByteArray>("expected");

    // "RIFF" <36 + data bytes> "WAVE" "fmt " <16> <PCM: 1> <channels: 1> <rate> <rate * 2>
    // <bytes a frame: 2> <bits: 16> "data" <data bytes>, all little-endian.
    QTest::newRow("no samples, espeak-ng's rate")
        << 22050 << 0u
        << QByteArray::fromHex("52494646 24000000 57415645 666d7420 10000000 0100 0100 "
                               "22560000 44ac0000 0200 1000 64617461 00000000");
    QTest::newRow("three samples at 16 kHz")
        << 16000 << 3u
        << QByteArray::fromHex("52494646 2a000000 57415645 666d7420 10000000 0100 0100 "
                               "803e0000 007d0000 0200 1000 64617461 06000000");
    // 100000 samples give 200000 data bytes, a RIFF size of 200036 and a byte rate of 44100 * 2 =
    // 88200.
    QTest::newRow("100000 samples at 44.1 kHz")
        << 44100 << 100000u
        << QByteArray::fromHex("52494646 640d0300 57415645 666d7420 10000000 0100 0100 "
                               "44ac0000 88580100 0200 1000 64617461 400d0300");
}

void TestWavFile::header()
{
    QFETCH(int, sampleRate);
    QFETCH(quint32, sampleCount);
    QFETCH(QByteArray, expected);

    QCOMPARE(wavHeader(sampleRate, sampleCount), expected);
}

void TestWavFile::writesHeaderAndSamples()
{
    // Zero, both signs, both extremes and a value with two different bytes, so any slip in sign or
    // byte order shows.
    const QVector<qint16> samples{0, 1, -1, 32767, -32768, 0x1234};
    const QString path = m_home.filePath(QStringLiteral("speech.wav"));
    // Removes any earlier file, so only this write can satisfy the checks.
    QFile::remove(path);

    QString error;
    QVERIFY2(writeWavFile(path, samples, 22050, &error), qPrintable(error));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.left(44), wavHeader(22050, quint32(samples.size())));
    QCOMPARE(bytes.mid(44), QByteArray::fromHex("0000 0100 ffff ff7f 0080 3412"));
}

void TestWavFile::unwritablePathLeavesNothing()
{
    // missing-folder is never created. Unlike appendToOutbox, writeWavFile must not create it.
    const QString path = m_home.filePath(QStringLiteral("missing-folder/speech.wav"));

    QString error;
    QVERIFY(!writeWavFile(path, {1, 2, 3}, 22050, &error));
    QVERIFY2(error.contains(path), qPrintable(error));
    // A failed write must not leave a partial file behind.
    QVERIFY(!QFile::exists(path));
}

QTEST_GUILESS_MAIN(TestWavFile)
#include "tst_wavfile.moc"
