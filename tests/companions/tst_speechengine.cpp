/*
 * Checks SpeechEngine producing raw 16-bit samples with espeak-ng: the list of Italian voices, the
 * length and loudness of a sentence at several rates, the effect of a voice on pitch, the fallback
 * for an unknown voice, silence at volume zero and the refusal of a second engine. One engine is
 * created in initTestCase and used by every test. say() configures that engine and then
 * synthesizes, so each call's settings replace the previous ones. Pitch is compared through the
 * share of adjacent samples that change sign.
 */
#include "speechengine.h"
#include "speechsettings.h"
#include "userfolders.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// The duration bounds in sentence_data are set for this sentence.
const QString kSentence = QStringLiteral(
    "Rilevato alle 10 e 40 un evento sismico di magnitudo ML 2.3 nella zona di 3 km NE Norcia");

SpeechSettings speech(const QString &voice, int rate, int volume)
{
    SpeechSettings settings;
    settings.voice = voice;
    settings.rate = rate;
    settings.volume = volume;
    return settings;
}

// Largest absolute sample value. The sample is widened to int first, so -32768 gives 32768 instead
// of overflowing qint16.
int peak(const QVector<qint16> &samples)
{
    int loudest = 0;
    for (const qint16 sample : samples)
        loudest = std::max(loudest, std::abs(int(sample)));
    return loudest;
}

// Sign changes a sample: higher voices change sign more often.
double crossingRate(const QVector<qint16> &samples)
{
    int crossings = 0;
    for (qsizetype i = 1; i < samples.size(); ++i) {
        if ((samples.at(i - 1) < 0) != (samples.at(i) < 0))
            ++crossings;
    }
    // Counts sign changes over the whole size, with zero taken as positive; for example, {1, -1,
    // 1, 1} has 2 changes over 4 samples, which gives 0.5. An empty vector gives 0 instead of
    // dividing by zero.
    return samples.isEmpty() ? 0.0 : double(crossings) / samples.size();
}

} // namespace

// espeak-ng starts once per process: every test shares one engine.
class TestSpeechEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void italianVoices();
    void sentence_data();
    void sentence();
    void voiceChangesTheSpeech();
    void unknownVoiceFallsBackToItalian();
    void silentAtVolumeZero();
    void oneEnginePerProcess();

private:
    QVector<qint16> say(const SpeechSettings &settings, const QString &text = kSentence);

    QTemporaryDir m_home;
    // Created in initTestCase and kept for the whole run, because a second engine cannot be
    // started in the same process.
    std::unique_ptr<SpeechEngine> m_engine;
};

void TestSpeechEngine::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(useUserFoldersIn(m_home.path()));
    m_engine = std::make_unique<SpeechEngine>(SpeechEngine::Output::Samples);
    QVERIFY2(m_engine->isReady(), qPrintable(m_engine->error()));
    // Must be positive, because sentence() divides the sample count by it to get seconds.
    QVERIFY(m_engine->sampleRate() > 0);
}

QVector<qint16> TestSpeechEngine::say(const SpeechSettings &settings, const QString &text)
{
    // The result of configure is ignored here. On a failed synthesis only a warning is printed,
    // and the caller gets whatever is in samples, which may be empty.
    m_engine->configure(settings);
    QVector<qint16> samples;
    QString error;
    if (!m_engine->synthesize(text, &samples, &error))
        qWarning("synthesize: %s", qPrintable(error));
    return samples;
}

void TestSpeechEngine::italianVoices()
{
    const VoiceChoices voices = m_engine->italianVoices();
    QVERIFY(voices.size() > 1);
    // The plain Italian voice must come first, and configure must accept every listed name.
    QCOMPARE(voices.first().name, QStringLiteral("it"));

    SpeechSettings settings;
    for (const VoiceChoice &voice : voices) {
        QVERIFY2(voice.name.startsWith(QLatin1String("it")), qPrintable(voice.name));
        QVERIFY(!voice.label.isEmpty());
        settings.voice = voice.name;
        QVERIFY2(m_engine->configure(settings), qPrintable(voice.name));
    }
}

void TestSpeechEngine::sentence_data()
{
    QTest::addColumn<QString>("voice");
    QTest::addColumn<int>("rate");
    QTest::addColumn<double>("shortest"); // seconds
    QTest::addColumn<double>("longest");

    // Bounds in seconds, measured as samples divided by the sample rate; for example, at 22050 Hz,
    // 88200 samples are 4.0 s.
    QTest::newRow("default") << "it" << SpeechSettings::kDefaultRate << 4.0 << 11.0;
    QTest::newRow("slowest") << "it" << SpeechSettings::kMinRate << 9.0 << 20.0;
    QTest::newRow("fastest") << "it" << SpeechSettings::kMaxRate << 1.5 << 5.0;
    QTest::newRow("variant") << "it+Alex" << SpeechSettings::kDefaultRate << 4.0 << 11.0;
}

void TestSpeechEngine::sentence()
{
    QFETCH(QString, voice);
    QFETCH(int, rate);
    QFETCH(double, shortest);
    QFETCH(double, longest);

    const QVector<qint16> samples = say(speech(voice, rate, SpeechSettings::kDefaultVolume));

    const double seconds = double(samples.size()) / m_engine->sampleRate();
    QVERIFY2(seconds >= shortest && seconds <= longest, qPrintable(QString::number(seconds)));
    // A peak above 3000 shows the speech is audible, not near silence.
    QVERIFY(peak(samples) > 3000);
}

void TestSpeechEngine::voiceChangesTheSpeech()
{
    const double plain = crossingRate(say(speech(QStringLiteral("it"), 160, 100)));
    const double female = crossingRate(say(speech(QStringLiteral("it+f3"), 160, 100)));

    // The "f3" variant must change sign at least 20% more often than the plain voice.
    QVERIFY2(female > 1.2 * plain, qPrintable(QStringLiteral("%1 %2").arg(female).arg(plain)));
}

void TestSpeechEngine::unknownVoiceFallsBackToItalian()
{
    // configure reports the unknown voice as false, but the engine must still speak. The result is
    // compared with plain "it" within 2%: for 100000 Italian samples, the lengths may differ by
    // fewer than 2000.
    QVERIFY(!m_engine->configure(speech(QStringLiteral("xx-nessuna"), 160, 100)));
    QVector<qint16> fallback;
    QString error;
    QVERIFY2(m_engine->synthesize(kSentence, &fallback, &error), qPrintable(error));
    const QVector<qint16> italian = say(speech(QStringLiteral("it"), 160, 100));

    // espeak-ng varies its speech a little from one time to the next.
    QVERIFY(qAbs(fallback.size() - italian.size()) < italian.size() / 50);
    QVERIFY(qAbs(crossingRate(fallback) - crossingRate(italian)) < crossingRate(italian) / 50);
}

void TestSpeechEngine::silentAtVolumeZero()
{
    const QVector<qint16> samples = say(speech(QStringLiteral("it"), 160, 0));

    QVERIFY(!samples.isEmpty());
    // Volume zero keeps the speech's length, but every sample is zero.
    QCOMPARE(peak(samples), 0);
}

void TestSpeechEngine::oneEnginePerProcess()
{
    // Built while m_engine still exists; it must report an error, and the first engine must keep
    // working.
    const SpeechEngine second(SpeechEngine::Output::Samples);

    QVERIFY(!second.isReady());
    QVERIFY(!second.error().isEmpty());
    QVector<qint16> samples;
    QString error;
    QVERIFY(m_engine->synthesize(QStringLiteral("ancora qui"), &samples, &error));
    QVERIFY(!samples.isEmpty());
}

QTEST_GUILESS_MAIN(TestSpeechEngine)
#include "tst_speechengine.moc"
