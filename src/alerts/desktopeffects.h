#pragma once

#include "alerts/effects.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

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

/// A browser page that is never shown, created on first use from the browser engine's plugin.
/// It shows no dialogs of its own, may play sound without a user's gesture, and presses
/// "playButton" on every completed load. Announcements wait for each other: the next page is
/// loaded once the one before has finished playing (its media's "ended"), could not be loaded,
/// had no button, or has had `kLongestAnnouncementMs`. An announcement whose page fails is
/// reported, as is one made while the engine cannot be loaded.
class WebSpeechPage : public SpeechPage
{
public:
    static constexpr int kLongestAnnouncementMs = 30000;

    WebSpeechPage();
    ~WebSpeechPage() override;
    void load(const QUrl &url) override;

    /// The script that presses the button, by id or by name; it answers whether it found one.
    static QString pressPlayScript();

    /// The engine's page (a QWebEnginePage), once the first load has created it.
    QObject *page() const;

private:
    void startNext();
    void onLoadFinished(bool ok);
    void settle(bool played);
    void finished();

    std::unique_ptr<BrowserPage> m_page;
    QTimer *m_guard;
    QList<QUrl> m_waiting;
    bool m_speaking = false; // a page is being loaded or played
    bool m_awaited = false;  // a load() has not yet been answered by a completed load
};
