#pragma once

#include "plugins/sound.h"

#include <QtPlugin>

#include <memory>

/// The sound engine (Qt Multimedia), in a plugin of its own so that the program starts without
/// it: loadSoundEngine loads the plugin the first time a sound is played.
class SoundEngine
{
public:
    virtual ~SoundEngine() = default;
    /// A sound of its own, to be taken away before the application ends.
    virtual std::unique_ptr<Sound> createSound() = 0;
};

#define SoundEngine_iid "org.tremoria.SoundEngine/2.0"
Q_DECLARE_INTERFACE(SoundEngine, SoundEngine_iid)
