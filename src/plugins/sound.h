#pragma once

#include <functional>

class QString;

/// Plays sound files, made by a SoundEngine.
class Sound
{
public:
    using FailureHandler = std::function<void(const QString &reason)>;

    virtual ~Sound() = default;
    /// Plays the sound file `file` and returns at once; what this sound still played stops.
    /// False, with the reason in Italian in `error`, when it cannot start at all (no audio
    /// device, a file already found unplayable).
    virtual bool play(const QString &file, QString *error) = 0;

    /// Called later for a sound that started but cannot be played (the file cannot be decoded),
    /// with the reason in Italian.
    void setFailureHandler(FailureHandler handler) { m_failureHandler = std::move(handler); }

protected:
    void reportFailure(const QString &reason)
    {
        if (m_failureHandler)
            m_failureHandler(reason);
    }

private:
    FailureHandler m_failureHandler;
};
