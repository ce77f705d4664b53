#pragma once

#include "alerts/effects.h"

#include <QObject>
#include <QPointer>

class QSoundEffect;
class QWebEnginePage;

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
/// load. The first load after load() that fails, or finds no button, is reported.
class WebSpeechPage : public SpeechPage
{
public:
    ~WebSpeechPage() override;
    void load(const QUrl &url) override;

    /// The script that presses the button, by id or by name; it answers whether it found one.
    static QString pressPlayScript();

    /// The browser page, once the first load has created it.
    QWebEnginePage *page() const { return m_page; }

private:
    void onLoadFinished(bool ok);
    void settle(bool played);

    QWebEnginePage *m_page = nullptr;
    bool m_awaited = false; // a load() has not yet been answered by a completed load
};
