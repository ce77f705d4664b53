#pragma once

#include "plugins/sound.h"

#include <memory>

class QSoundEffect;

/// A Sound that plays with QSoundEffect.
class EffectSound : public Sound
{
public:
    EffectSound();
    ~EffectSound() override;
    void play(const QString &file) override;

private:
    std::unique_ptr<QSoundEffect> m_effect;
};
