#pragma once

#include "alerts/effects.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QSoundEffect;
class QTimer;
class QWebEnginePage;
class SilentPage;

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

/// Plays sound files with QSoundEffect.
class EffectSoundPlayer : public SoundPlayer
{
public:
    ~EffectSoundPlayer() override;
    void play(const QString &file) override;

private:
    QSoundEffect *m_effect = nullptr;
};

/// A QWebEnginePage that is never shown, created on first use. It shows no dialogs of its
/// own, may play sound without a user's gesture, and presses "playButton" on every completed
/// load. Announcements wait for each other: the next page is loaded once the one before has
/// finished playing (its media's "ended"), could not be loaded, had no button, or has had
/// `kLongestAnnouncementMs`. An announcement whose page fails is reported.
class WebSpeechPage : public SpeechPage
{
public:
    static constexpr int kLongestAnnouncementMs = 30000;

    WebSpeechPage();
    ~WebSpeechPage() override;
    void load(const QUrl &url) override;

    /// The script that presses the button, by id or by name; it answers whether it found one.
    static QString pressPlayScript();

    /// The browser page, once the first load has created it.
    QWebEnginePage *page() const;

private:
    void startNext();
    void onLoadFinished(bool ok);
    void settle(bool played);
    void finished();

    SilentPage *m_page = nullptr;
    QTimer *m_guard;
    QList<QUrl> m_waiting;
    bool m_speaking = false; // a page is being loaded or played
    bool m_awaited = false;  // a load() has not yet been answered by a completed load
};
