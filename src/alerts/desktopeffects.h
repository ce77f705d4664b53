#pragma once

#include "effects.h"

#include <QPointer>

class QSoundEffect;
class QWebEnginePage;

/// Starts programs with QProcess::startDetached: no shell, the text as one argument.
class ProcessLauncher : public ProgramLauncher
{
public:
    bool start(const QString &program, const QString &argument) override;
};

/// Opens files and addresses through QDesktopServices (xdg-open on Linux).
class QtDesktopOpener : public DesktopOpener
{
public:
    bool open(const QUrl &url) override;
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
/// own, and presses "playButton" on every completed load.
class WebSpeechPage : public SpeechPage
{
public:
    ~WebSpeechPage() override;
    void load(const QUrl &url) override;

    /// The script that presses the button: by id, or by name.
    static QString pressPlayScript();

    /// The browser page, once the first load has created it.
    QWebEnginePage *page() const { return m_page; }

private:
    QWebEnginePage *m_page = nullptr;
};
