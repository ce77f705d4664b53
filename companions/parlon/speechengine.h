#pragma once

#include "voicechoice.h"

#include <QString>
#include <QVector>

#include <memory>

struct SpeechSettings;

/// The espeak-ng synthesizer of this process.
///
/// espeak-ng keeps its state in globals and cannot be started again once it has been stopped
/// (stopping it a second time hangs), so a process makes one engine and keeps it until it
/// ends; any further engine is not ready.
class SpeechEngine
{
public:
    enum class Output
    {
        Samples,  ///< synthesize() hands the speech back as samples
        SoundCard ///< speak() plays it
    };

    explicit SpeechEngine(Output output);
    ~SpeechEngine();
    SpeechEngine(const SpeechEngine &) = delete;
    SpeechEngine &operator=(const SpeechEngine &) = delete;

    /// False when espeak-ng could not start; error() says why.
    bool isReady() const { return m_ready; }
    QString error() const { return m_error; }

    /// Samples per second of the speech.
    int sampleRate() const { return m_sampleRate; }

    /// "it" first, then the other Italian voices of espeak-ng and each of them with every
    /// variant ("it+<variant>"). Only "it" when the engine is not ready.
    VoiceChoices italianVoices() const;

    /// Selects voice, rate and volume for what is spoken next. False when the voice is not
    /// known: "it" is used instead.
    bool configure(const SpeechSettings &settings);

    /// Renders plain `text` into 16-bit mono samples at sampleRate(). Samples engines only.
    bool synthesize(const QString &text, QVector<qint16> *samples, QString *error);

    /// Speaks plain `text` through the sound card and returns once it has been played.
    /// SoundCard engines only. False when no audio output could be opened.
    bool speak(const QString &text, QString *error);

    /// What espeak-ng reports about the text in progress; reached from its callback.
    struct Utterance;

private:
    bool synth(const QString &text, QString *error);

    Output m_output;
    bool m_started = false;
    bool m_ready = false;
    QString m_error;
    int m_sampleRate = 0;
    // Outlives every call: with the sound card, espeak-ng reports from its own thread.
    std::unique_ptr<Utterance> m_utterance;
};
