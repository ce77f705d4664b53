#pragma once

#include <QString>
#include <QUrl>

#include <functional>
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
    using FailureHandler = std::function<void(const QUrl &url)>;

    virtual ~DesktopOpener() = default;
    /// Asks the desktop to open `url` and returns at once. When the desktop cannot open it
    /// (no opener, no program for that kind of file, no browser) the failure handler hears
    /// of it later.
    virtual void open(const QUrl &url) = 0;

    /// Called, on the thread that opened it, for an address the desktop could not open.
    void setFailureHandler(FailureHandler handler) { m_failureHandler = std::move(handler); }

protected:
    void reportFailure(const QUrl &url)
    {
        if (m_failureHandler)
            m_failureHandler(url);
    }

private:
    FailureHandler m_failureHandler;
};

/// Plays a sound file without waiting. A sound that cannot be played (no audio device, a file
/// that is missing or cannot be played, no sound engine) gives the system's beep instead.
class SoundPlayer
{
public:
    using FailureHandler = std::function<void(const QString &reason)>;

    virtual ~SoundPlayer() = default;
    virtual void play(const QString &file) = 0;

    /// Called, on the thread that played, for a sound that could not be played, with the
    /// reason in Italian ("nessun dispositivo audio"): during play() when that is known at
    /// once, later when it is found later.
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

/// A hidden browser page that speaks announcements: it loads a speech page and presses its
/// "playButton".
class SpeechPage
{
public:
    using FailureHandler = std::function<void()>;

    virtual ~SpeechPage() = default;
    /// Speaks the page at `url`, after the announcements before it.
    virtual void load(const QUrl &url) = 0;

    /// Called once for a load() that was not heard: its page could not be loaded, had no
    /// "playButton", or played nothing when it was pressed. The announcement can then be made
    /// another way.
    void setFailureHandler(FailureHandler handler) { m_failureHandler = std::move(handler); }

protected:
    void reportFailure()
    {
        if (m_failureHandler)
            m_failureHandler();
    }

private:
    FailureHandler m_failureHandler;
};

/// A desktop notification about a new event.
struct Notification
{
    QString eventId;       ///< the event its actions refer to; empty: no actions
    QString summary;       ///< "M 3.4 · Costa Calabra sud-occidentale"
    QString body;          ///< local date and time, depth; for several events, one line each
    bool critical = false; ///< shown as urgent
    /// Notifications with one tag tell of one thing: one still shown is replaced by the next
    /// with its tag, not joined by it. Empty: a notification of its own.
    QString tag;
    /// An update of the notification of its event still shown: it replaces that one quietly,
    /// and is not shown at all when none is.
    bool update = false;
    /// The event has a felt-report questionnaire: the notification offers "L'hai sentito?".
    /// AlertDispatcher::notify sets it for each notification of an event.
    bool feltReport = false;
};

/// Shows notifications on the desktop (the freedesktop notification service) and reports
/// which of their actions the user chose: "mappa", "dettagli" or "sentito".
class Notifier
{
public:
    using ActionHandler = std::function<void(const QString &eventId, const QString &action)>;
    using FailureHandler = std::function<void(const Notification &notification)>;

    virtual ~Notifier() = default;
    /// Shows `notification` and returns at once.
    virtual void notify(const Notification &notification) = 0;
    /// Closes the notifications of `eventId` still shown.
    virtual void close(const QString & /*eventId*/) {}

    /// Called when the user chose an action of a notification.
    void setActionHandler(ActionHandler handler) { m_actionHandler = std::move(handler); }
    /// Called, later, for a notification no service could show.
    void setFailureHandler(FailureHandler handler) { m_failureHandler = std::move(handler); }

protected:
    void reportAction(const QString &eventId, const QString &action)
    {
        if (m_actionHandler)
            m_actionHandler(eventId, action);
    }
    void reportFailure(const Notification &notification)
    {
        if (m_failureHandler)
            m_failureHandler(notification);
    }

private:
    ActionHandler m_actionHandler;
    FailureHandler m_failureHandler;
};

/// The outside effects of the alerts, replaceable as a whole.
struct AlertEffects
{
    std::unique_ptr<ProgramLauncher> launcher;
    std::unique_ptr<DesktopOpener> opener;
    std::unique_ptr<SoundPlayer> sound;
    std::unique_ptr<SpeechPage> speech;
    std::unique_ptr<Notifier> notifier;

    /// The real ones: processes, the desktop's handlers, Qt Multimedia, Qt WebEngine.
    static AlertEffects desktop();
};
