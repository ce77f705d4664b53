#pragma once

#include <QString>

class QSettings;

/// How a speaking program speaks: read from and written to
/// $XDG_CONFIG_HOME/Tremoria/<program>.ini, keys voice, rate, volume and wavFile.
struct SpeechSettings
{
    static constexpr int kMinRate = 80;
    static constexpr int kMaxRate = 450;
    static constexpr int kDefaultRate = 160;
    static constexpr int kMaxVolume = 200;
    static constexpr int kDefaultVolume = 100;

    /// An espeak-ng voice name: "it", or "it+<variant>".
    QString voice = defaultVoice();
    /// Words per minute, kMinRate..kMaxRate.
    int rate = kDefaultRate;
    /// 0..kMaxVolume; 100 is espeak-ng's normal loudness.
    int volume = kDefaultVolume;
    /// When set, the speech is written to this WAV file instead of the sound card.
    QString wavFile;

    static QString defaultVoice() { return QStringLiteral("it"); }

    /// Values missing or unreadable take their defaults; numbers out of range are clamped.
    static SpeechSettings read(const QSettings &settings);
    void write(QSettings &settings) const;

    /// The settings of `program` ("Parlon5", "Parlon4") in the user's configuration folder.
    static SpeechSettings load(const QString &program);
    /// Writes them there; false when the file could not be written.
    bool save(const QString &program) const;

    bool operator==(const SpeechSettings &other) const
    {
        return voice == other.voice && rate == other.rate && volume == other.volume &&
               wavFile == other.wavFile;
    }
};
