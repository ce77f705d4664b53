#pragma once

#include <QString>
#include <QUrl>

#include <memory>

class QObject;

/// Starts a program and does not wait for it. `argument` reaches the program as one
/// argument, exactly as given: no shell sees it.
class ProgramLauncher
{
public:
    virtual ~ProgramLauncher() = default;
    /// False when the program could not be started.
    virtual bool start(const QString &program, const QString &argument) = 0;
};

/// Hands a file or an address to the desktop, which opens it with the program registered
/// for its kind.
class DesktopOpener
{
public:
    virtual ~DesktopOpener() = default;
    /// False when the desktop refused.
    virtual bool open(const QUrl &url) = 0;
};

/// Plays a sound file without waiting; a missing file gives the system's beep.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    virtual void play(const QString &file) = 0;
};

/// A hidden browser page that loads a speech page and presses its "playButton" each time a
/// load completes.
class SpeechPage
{
public:
    virtual ~SpeechPage() = default;
    virtual void load(const QUrl &url) = 0;
};

/// The outside effects of the alerts, replaceable as a whole.
struct AlertEffects
{
    std::unique_ptr<ProgramLauncher> launcher;
    std::unique_ptr<DesktopOpener> opener;
    std::unique_ptr<SoundPlayer> sound;
    std::unique_ptr<SpeechPage> speech;

    /// The real ones: processes, the desktop's handlers, Qt Multimedia, Qt WebEngine.
    static AlertEffects desktop();
};
