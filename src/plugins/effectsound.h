#pragma once

#include "plugins/sound.h"

#include <memory>

class QSoundEffect;

/// A Sound that plays with QSoundEffect on the default audio output. Without any audio output
/// it does not start; a file QSoundEffect cannot load is reported to the failure handler.
class EffectSound : public Sound
{
public:
    EffectSound();
    ~EffectSound() override;
    bool play(const QString &file, QString *error) override;

private:
    std::unique_ptr<QSoundEffect> m_effect;
};
