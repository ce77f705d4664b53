#include "recordingeffects.h"

#include <QObject>
#include <QTimer>

namespace {

class Launcher : public ProgramLauncher
{
public:
    explicit Launcher(EffectLog *log) : m_log(log) {}
    bool start(const QString &program, const QString &argument) override
    {
        m_log->started.append({program, argument});
        return !m_log->startFails;
    }

private:
    EffectLog *m_log;
};

class Opener : public DesktopOpener
{
public:
    explicit Opener(EffectLog *log) : m_log(log) {}
    void open(const QUrl &url) override
    {
        m_log->opened.append(url);
        if (m_log->openFails)
            reportFailure(url);
    }

private:
    EffectLog *m_log;
};

class Sound : public SoundPlayer
{
public:
    explicit Sound(EffectLog *log) : m_log(log) {}
    void play(const QString &file) override
    {
        m_log->sounds.append(file);
        const QString reason = m_log->soundFailure;
        if (reason.isEmpty())
            return;
        if (m_log->soundFailsLater)
            QTimer::singleShot(0, &m_context, [this, reason] { reportFailure(reason); });
        else
            reportFailure(reason);
    }

private:
    EffectLog *m_log;
    QObject m_context; // a later failure goes with the player
};

class Page : public SpeechPage
{
public:
    explicit Page(EffectLog *log) : m_log(log) {}
    void load(const QUrl &url) override
    {
        m_log->pages.append(url);
        if (m_log->speechFails)
            reportFailure();
    }

private:
    EffectLog *m_log;
};

class RecordingNotifier : public Notifier
{
public:
    explicit RecordingNotifier(EffectLog *log) : m_log(log)
    {
        log->chooseAction = [this](const QString &id, const QString &action) {
            reportAction(id, action);
        };
    }
    void notify(const Notification &notification) override
    {
        m_log->notifications.append(notification);
        if (m_log->notifyFails)
            reportFailure(notification);
    }
    void close(const QString &eventId) override { m_log->closed.append(eventId); }

private:
    EffectLog *m_log;
};

} // namespace

AlertEffects recordingEffects(EffectLog *log)
{
    AlertEffects effects;
    effects.launcher = std::make_unique<Launcher>(log);
    effects.opener = std::make_unique<Opener>(log);
    effects.sound = std::make_unique<Sound>(log);
    effects.speech = std::make_unique<Page>(log);
    effects.notifier = std::make_unique<RecordingNotifier>(log);
    return effects;
}
