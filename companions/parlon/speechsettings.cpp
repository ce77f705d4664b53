/*
 * Stores SpeechSettings under four keys of an INI file for each program, in the user's
 * configuration scope, and reads them back. load() and save() open the same file for a given
 * program name. read() cannot fail: missing or unreadable values fall back to the struct's
 * defaults.
 */
#include "speechsettings.h"

#include <QSettings>

#include <algorithm>

namespace {

const QString kVoiceKey = QStringLiteral("voice");
const QString kRateKey = QStringLiteral("rate");
const QString kVolumeKey = QStringLiteral("volume");
const QString kWavFileKey = QStringLiteral("wavFile");

// Reads the value as text, so " 500 " trims to 500 and clamps to 450, while "fast" or a missing
// key gives the fallback.
int readNumber(const QSettings &settings, const QString &key, int fallback, int low, int high)
{
    bool ok = false;
    const int value = settings.value(key).toString().trimmed().toInt(&ok);
    return ok ? std::clamp(value, low, high) : fallback;
}

} // namespace

SpeechSettings SpeechSettings::read(const QSettings &settings)
{
    SpeechSettings speech;
    const QString voice = settings.value(kVoiceKey).toString().trimmed();
    // An empty voice keeps defaultVoice().
    if (!voice.isEmpty())
        speech.voice = voice;
    speech.rate = readNumber(settings, kRateKey, kDefaultRate, kMinRate, kMaxRate);
    speech.volume = readNumber(settings, kVolumeKey, kDefaultVolume, 0, kMaxVolume);
    speech.wavFile = settings.value(kWavFileKey).toString().trimmed();
    return speech;
}

void SpeechSettings::write(QSettings &settings) const
{
    settings.setValue(kVoiceKey, voice);
    settings.setValue(kRateKey, rate);
    settings.setValue(kVolumeKey, volume);
    settings.setValue(kWavFileKey, wavFile);
}

SpeechSettings SpeechSettings::load(const QString &program)
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tremoria"),
                             program);
    return read(settings);
}

bool SpeechSettings::save(const QString &program) const
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tremoria"),
                       program);
    write(settings);
    // sync() writes the file now, so status() reports the outcome of this write.
    settings.sync();
    return settings.status() == QSettings::NoError;
}
