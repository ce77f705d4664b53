/*
 * Drives espeak-ng, which is shared by the whole process, in one of two modes. The first engine in
 * a process claims espeak-ng: it initializes it either synchronously, where synthesis returns with
 * every sample already delivered, or for playback. synth() is the shared path. It resets the
 * Utterance and passes it to espeak_Synth as user data. onSynth gets that pointer back with each
 * batch of events, appends samples when a buffer is set, and marks the end of the message under
 * the mutex. synthesize() lends the caller's vector to the Utterance for one call. speak() waits
 * on the condition variable for the end mark.
 */
#include "speechengine.h"

#include "speechsettings.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// What espeak-ng reports about the text being spoken. The synth callback reaches it through
// the user data espeak-ng attaches to every event.
struct SpeechEngine::Utterance
{
    // Non-null only during synthesize(), so playback batches are never stored.
    QVector<qint16> *samples = nullptr;
    // Reset to 0 by synth(). It stays 0 when espeak-ng reports no rate, and synthesize() then
    // keeps the rate from initialization.
    int sampleRate = 0;
    // Guards `finished` between onSynth, possibly on espeak-ng's thread, and the wait in speak().
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
};

namespace {

// exchange() lets exactly one engine per process start espeak-ng, even when engines are built on
// several threads.
std::atomic<bool> espeakStarted{false};

// How long speak() waits, after espeak-ng has drained its queue, for the end-of-message event.
constexpr std::chrono::seconds kEndOfMessageGrace{2};

// Selected at start-up and whenever configure() gets an unknown voice.
const char *const kFallbackVoice = "it";

// Returning 0 lets espeak-ng go on synthesizing.
int onSynth(short *wav, int count, espeak_EVENT *events)
{
    // With the sound card the events come from espeak-ng's event thread, the end of a message
    // a second time without user data.
    auto *utterance = events ? static_cast<SpeechEngine::Utterance *>(events->user_data) : nullptr;
    if (!utterance)
        return 0;
    if (utterance->samples && wav && count > 0) {
        // For example, 500 samples held and a batch of 200: the vector grows to 700 and the batch
        // fills positions 500..699.
        const qsizetype start = utterance->samples->size();
        utterance->samples->resize(start + count);
        std::copy_n(wav, count, utterance->samples->begin() + start);
    }
    // The event array ends with a LIST_TERMINATED entry, and the loop reads every event before it.
    for (const espeak_EVENT *event = events; event->type != espeakEVENT_LIST_TERMINATED; ++event) {
        if (event->type == espeakEVENT_SAMPLERATE) {
            utterance->sampleRate = event->id.number;
        } else if (event->type == espeakEVENT_MSG_TERMINATED) {
            // Setting the flag and notifying under the lock keeps the notification from slipping
            // in between speak()'s check of the flag and its wait.
            const std::lock_guard<std::mutex> lock(utterance->mutex);
            utterance->finished = true;
            utterance->ended.notify_all();
        }
    }
    return 0;
}

// "a/b" gives "b". With no slash, lastIndexOf() is -1, so the whole text is kept.
QString afterLastSlash(const char *identifier)
{
    const QString text = QString::fromUtf8(identifier);
    return text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

SpeechEngine::SpeechEngine(Output output)
    : m_output(output), m_utterance(std::make_unique<Utterance>())
{
    // A later engine keeps m_started false, so its destructor never calls espeak_Terminate.
    if (espeakStarted.exchange(true)) {
        m_error = QStringLiteral("espeak-ng has already been started in this process");
        return;
    }
    // From here on the destructor calls espeak_Terminate, even if initialization fails below.
    m_started = true;
    // The result is the sample rate, or a value of zero or less on failure.
    // espeakINITIALIZE_DONT_EXIT makes a failure return here instead of ending the process.
    const int rate = espeak_Initialize(output == Output::Samples ? AUDIO_OUTPUT_SYNCHRONOUS
                                                                 : AUDIO_OUTPUT_PLAYBACK,
                                       0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) {
        m_error = QStringLiteral("espeak-ng could not start (is espeak-ng-data installed?)");
        return;
    }
    if (espeak_SetVoiceByName(kFallbackVoice) != EE_OK) {
        m_error = QStringLiteral("espeak-ng has no Italian voice (is espeak-ng-data installed?)");
        return;
    }
    espeak_SetSynthCallback(onSynth);
    m_sampleRate = rate;
    m_ready = true;
}

SpeechEngine::~SpeechEngine()
{
    if (m_started)
        espeak_Terminate();
}

VoiceChoices SpeechEngine::italianVoices() const
{
    // "it" leads the list even when espeak-ng is unavailable.
    VoiceChoices choices{{QStringLiteral("it"), QStringLiteral("Italiano")}};
    if (!m_ready)
        return choices;

    // Seeded with "it" so that a listed "it" voice is not offered twice.
    QStringList bases{QStringLiteral("it")};
    espeak_VOICE italian{};
    italian.languages = "it";
    for (const espeak_VOICE **voice = espeak_ListVoices(&italian); voice && *voice; ++voice) {
        const QString identifier = QString::fromUtf8((*voice)->identifier);
        // MBROLA voices need the separate mbrola program and its databases.
        if (identifier.startsWith(QLatin1String("mb/")))
            continue;
        // Voices whose identifiers end in the same base are offered once, under the first one's
        // name.
        const QString base = afterLastSlash((*voice)->identifier);
        if (!bases.contains(base)) {
            bases.append(base);
            choices.append({base, QString::fromUtf8((*voice)->name)});
        }
    }

    espeak_VOICE variants{};
    variants.languages = "variant";
    const espeak_VOICE **variant = espeak_ListVoices(&variants);
    for (const QString &base : std::as_const(bases)) {
        const QString baseLabel = base == QLatin1String("it") ? QStringLiteral("Italiano") : base;
        for (const espeak_VOICE **v = variant; v && *v; ++v) {
            // Every base gets every variant. For example, bases "it" and "b" with 5 variants give
            // 2 + 10 = 12 choices.
            choices.append(
                {base + QLatin1Char('+') + afterLastSlash((*v)->identifier),
                 QStringLiteral("%1, variante %2").arg(baseLabel, QString::fromUtf8((*v)->name))});
        }
    }
    return choices;
}

bool SpeechEngine::configure(const SpeechSettings &settings)
{
    if (!m_ready)
        return false;
    const bool known = espeak_SetVoiceByName(settings.voice.toUtf8().constData()) == EE_OK;
    // Resets to "it" so the previously selected voice does not carry over.
    if (!known)
        espeak_SetVoiceByName(kFallbackVoice);
    // Passed as given. SpeechSettings::read() has already clamped values loaded from the file.
    espeak_SetParameter(espeakRATE, settings.rate, 0);
    espeak_SetParameter(espeakVOLUME, settings.volume, 0);
    return known;
}

bool SpeechEngine::synthesize(const QString &text, QVector<qint16> *samples, QString *error)
{
    // Cleared first, so a refused call leaves the vector empty.
    samples->clear();
    if (m_output != Output::Samples) {
        *error = QStringLiteral("this engine speaks through the sound card");
        return false;
    }
    m_utterance->samples = samples;
    const bool done = synth(text, error);
    // Unset right after synthesis, so no later callback writes into the caller's vector.
    m_utterance->samples = nullptr;
    if (done && m_utterance->sampleRate > 0)
        m_sampleRate = m_utterance->sampleRate;
    return done;
}

bool SpeechEngine::speak(const QString &text, QString *error)
{
    if (m_output != Output::SoundCard) {
        *error = QStringLiteral("this engine hands back samples");
        return false;
    }
    // In playback mode espeak_Synth queues the text and returns before the sound is played.
    if (!synth(text, error))
        return false;
    espeak_Synchronize();

    // espeak-ng reports no error when it cannot open the sound card: it plays nothing and
    // never starts the thread that reports the end of the message. When the sound is out,
    // that report has come or is on its way.
    std::unique_lock<std::mutex> lock(m_utterance->mutex);
    // The predicate returns at once when the end mark has already come. Otherwise the call gives
    // up after kEndOfMessageGrace.
    if (!m_utterance->ended.wait_for(lock, kEndOfMessageGrace,
                                     [this] { return m_utterance->finished; })) {
        *error = QStringLiteral(
            "no audio output could be opened: no sound card, or no sound server running");
        return false;
    }
    return true;
}

bool SpeechEngine::synth(const QString &text, QString *error)
{
    if (!m_ready) {
        *error = m_error;
        return false;
    }
    {
        // Reset before espeak_Synth, so an earlier message's end mark cannot count for this one.
        const std::lock_guard<std::mutex> lock(m_utterance->mutex);
        m_utterance->finished = false;
        m_utterance->sampleRate = 0;
    }
    const QByteArray utf8 = text.toUtf8();
    // The size counts the terminating NUL. The Utterance rides along as user data on every event.
    const espeak_ERROR result =
        espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                     espeakCHARS_UTF8, nullptr, m_utterance.get());
    if (result != EE_OK) {
        *error = QStringLiteral("espeak-ng could not speak the text (error %1)").arg(result);
        return false;
    }
    return true;
}
