#pragma once

#include "alerts/effects.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class BrowserEngine;
class BrowserPage;
class QTimer;
class Sound;

/// Starts programs with QProcess::startDetached: no shell, the text as one argument.
class ProcessLauncher : public ProgramLauncher
{
public:
    bool start(const QString &program, const QString &argument) override;
};

/// Opens files and addresses with the desktop's opener, xdg-open, and watches how it ends:
/// an opener that exits with a failure (no program for the kind of file, no browser) is
/// reported to the failure handler.
class QtDesktopOpener : public DesktopOpener
{
public:
    explicit QtDesktopOpener(const QString &opener = QStringLiteral("xdg-open"));
    ~QtDesktopOpener() override;
    void open(const QUrl &url) override;

private:
    QString m_opener;
    QObject m_running; // parent of the openers still at work
};

/// Plays sound files with QSoundEffect, from the sound plugin loaded at the first sound. A file
/// that is missing, cannot be read or is no WAV sound, a sound plugin that cannot be loaded, no
/// audio device, or a file the sound engine cannot load gives the system's beep, and the
/// failure handler hears why.
class EffectSoundPlayer : public SoundPlayer
{
public:
    EffectSoundPlayer();
    ~EffectSoundPlayer() override;
    void play(const QString &file) override;

private:
    QString start(const QString &file);
    void failed(const QString &reason);

    std::unique_ptr<Sound> m_sound;
};

/// Speaks announcements in a browser page that is never shown, made from the browser engine's
/// plugin and kept to the site of the address it was made for: it reads no local files, opens no
/// windows, keeps nothing after the run and refuses to leave the site. It shows no dialogs of its
/// own and may play sound without a user's gesture.
///
/// Each load() is an announcement: once its page has loaded, "playButton" is pressed, and the
/// announcement is heard when the page's media report that they play. It fails, and is reported,
/// when the page cannot be loaded or tries to leave its site, has no button, or plays nothing
/// within `playWait` of the press (kPlayWaitMs unless set). A page that failed is closed, so that
/// nothing it does later is heard or counts for another announcement; the next announcement gets
/// a new one. Announcements wait for each other: the next page is loaded once the one before has
/// failed, finished playing (its media's "ended"), or has had kLongestAnnouncementMs. An
/// announcement made while the engine cannot be loaded is reported too.
class WebSpeechPage : public SpeechPage
{
public:
    static constexpr int kLongestAnnouncementMs = 30000;
    static constexpr int kPlayWaitMs = 10000;

    WebSpeechPage();
    ~WebSpeechPage() override;
    void load(const QUrl &url) override;

    /// How long the media have from the press of the button to start playing.
    void setPlayWait(int milliseconds);

    /// The script that presses the button, by id or by name; it answers whether it found one.
    static QString pressPlayScript();

    /// The engine's page (a QWebEnginePage) of the announcement under way or the last one
    /// heard; null before the first and after one that failed.
    QObject *page() const;

private:
    void startNext();
    void onLoadFinished(bool ok);
    void onConsoleMessage(const QString &message);
    void fail(const char *why);
    void closePage();
    void finished();

    BrowserEngine *m_engine = nullptr;
    std::unique_ptr<BrowserPage> m_page;
    std::unique_ptr<BrowserPage> m_closed; // a page that failed, deleted once its calls are over
    std::unique_ptr<QTimer> m_guard;       // the longest an announcement may take
    std::unique_ptr<QTimer> m_playWait;    // from the press to the media's "playing"
    QList<QUrl> m_waiting;
    quint64 m_announcement = 0; // the one under way, as the page's marks name it
    bool m_speaking = false;    // an announcement's page is being loaded or played
    bool m_awaited = false;     // and has not been heard to play yet
};
