#pragma once

class QString;

/// Plays sound files, made by a SoundEngine.
class Sound
{
public:
    virtual ~Sound() = default;
    /// Plays the sound file `file` and returns at once; what this sound still played stops.
    virtual void play(const QString &file) = 0;
};
