#pragma once

#include "controls.h"
#include "fdsntestserver.h"
#include "recordingeffects.h"

#include "app/mainwindow.h"

#include <QDateTime>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

/// A main window under test, kept apart from the machine it runs on: settings, private folder,
/// companion folder and program folder in temporary folders of its own, a loopback FDSN service,
/// and alerts that only record what they were asked (`log`).
///
/// Make one per test class; call `init()` and `cleanup()` from the slots of the same names.
class WindowFixture
{
public:
    /// Points XDG_CONFIG_HOME, XDG_RUNTIME_DIR and ProgramFiles at the fixture's folders and
    /// the time zone at Italy's.
    WindowFixture();
    ~WindowFixture();

    bool isValid() const;

    /// Before each test: no settings but the loopback service's address and the real-time
    /// alerts off ("TempoReale" empty), an empty private folder and companion folder, a fresh
    /// server with no reply queued.
    void init();
    /// After each test: the window and the server go, and the monitor's clock is the system's
    /// again.
    void cleanup();

    /// Sets the monitor's clock to `utc`, where it stays until it is set again (Clock::setClock).
    void setClock(const QDateTime &utc);

    /// Stores a setting for the next window.
    void store(const QString &key, const QString &value);

    /// Makes and starts a window, with the countdown stopped: ticks are driven by the tests.
    MainWindow *makeWindow();

    /// Runs one refresh to its end, started as "Aggiorna" starts it.
    void refresh();
    /// Runs one refresh to its end, started by `newINGV` itself.
    void newINGV();

    template <typename T> T *child(const char *name) const
    {
        return control<T>(window.get(), name);
    }
    /// The status caption.
    QString status() const;
    /// The messages of the status history, oldest first, without the time each entry begins
    /// with ("10:40:17 - ").
    QStringList history() const;
    /// The entries of the status history as the list shows them, each with its time.
    QStringList historyEntries() const;
    /// The rows of the visible list.
    QStringList rows() const;

    QString iniPath() const;
    /// The private folder of the generated files, with its "/".
    QString privateFolder() const;
    /// The companion folder ($ProgramFiles/OrvaneUtility/).
    QString companionFolder() const;
    /// The folder of the files beside the program (template.txt, Aiuto.txt, sisma.wav).
    QString programFolder() const { return m_programFolder.path(); }

    FdsnTestServer *server = nullptr;
    EffectLog log;
    std::unique_ptr<MainWindow> window;

private:
    QTemporaryDir m_config;
    QTemporaryDir m_runtime;
    QTemporaryDir m_programFiles;
    QTemporaryDir m_programFolder;
    QDateTime m_now; // the monitor's clock, once set
};
