#pragma once

#include "alerts/effects.h"
#include "alerts/neweventplanner.h"
#include "app/windowcontrols.h"
#include "settings/monitorsettings.h"

#include <QMainWindow>
#include <QSet>
#include <QStringList>

#include <array>
#include <optional>

class AlertDispatcher;
class Autostart;
class EventListModel;
class EventListView;
class TrayIcon;
class MapPresenter;
enum class MapProgram;
struct MapContext;
struct MapRequest;
class MapViewer;
class QLabel;
class QListView;
class QScreen;
class QTimer;
class RefreshCycle;

/// The monitor's main window ("Form1"): the column header, the event list and the strip of
/// controls along the bottom, and the menu bar. It shows and wires; the rules live in its
/// collaborators: the refresh cycle, the new-event planner, the alert dispatcher, the map
/// presenter and the settings.
///
/// Controls carry their names as object names (List1, Combo3, Timer1, AttVoc5 ...); the
/// members of a control array are named with their index (Label2_0, Label2_1, Label3_0 ...).
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    /// A window whose alerts reach the desktop: programs, browser, sound.
    explicit MainWindow(QWidget *parent = nullptr);
    /// A window whose alerts go through `effects`.
    explicit MainWindow(AlertEffects effects, QWidget *parent = nullptr);
    ~MainWindow() override;

    /// The start-up sequence after the single-instance test: caption, companion menus,
    /// column header, settings. A failing step shows why in the status caption and skips
    /// the steps after it; the countdown runs in any case.
    void startUp();

    /// Starts one refresh; does nothing while a refresh is still waiting.
    void newINGV();

    /// A refresh now, exactly as "Aggiorna" starts it.
    void refreshNow();

    /// Brings the window to the front: shown, no longer minimised, raised and active.
    void showInFront();

    /// Ends the monitor ("Esci"): the window closes as at shutdown, tray or not.
    void quit();

    /// True while the window is closed into the tray and the monitor goes on.
    bool isInTray() const { return m_inTray; }

    /// Shows List1 in the order named by the caption of Sorted.
    void Sorta();

    /// Holds the outer width and lays out header, list and strip over the inner area.
    void LayoutMainWindow();

    /// One tick of the countdown (Timer1 calls it every second).
    void onTimer1Tick();
    /// The delayed automatic map display (Timer2 calls it once, ten seconds after a new event).
    void onTimer2Tick();
    /// Opens the map file in the desktop's program for .kml (Timer3 calls it once).
    void onTimer3Tick();

    /// Shows the event `request` asks for on the map chosen in Gt (see MapPresenter::GH); a
    /// failure is shown in the status caption.
    void GH(const MapRequest &request);

    /// The hidden lists: 0 keeps its lines in text order (case ignored), 1 in reply order.
    QStringList hiddenList(int index) const;

    QString utilityFolder() const;
    QString refreshInterval() const;
    QString announceText() const { return m_planner.announceText(); }
    QString lastEventTime() const { return m_planner.lastEventTime(); }
    MapViewer *mapViewer() const;
    QString fdsnService() const;

    /// The folder of the files read beside the program (Aiuto.txt, sisma.wav, template.txt);
    /// the executable's own folder unless set.
    void setProgramFolder(const QString &folder);

    /// Milliseconds a refresh waits without data before it gives up (60 s by default).
    void setRequestTimeout(int milliseconds);
    /// Milliseconds a whole refresh exchange may last (120 s by default).
    void setRequestDeadline(int milliseconds);

    /// True while a refresh waits for the service.
    bool isRefreshing() const;

signals:
    /// A refresh has ended, whatever its outcome.
    void refreshEnded();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void wire();
    void showCompanionMenus();
    void applySettings(const SettingsRead &read);
    void SaveSettings();
    bool closeIntoTray();

    /// Shows `text` in the status caption and keeps it in the history.
    void setStatus(const QString &text);
    /// Keeps `text` in the history only: the caption goes on showing what it showed.
    void noteInHistory(const QString &text);
    /// Shows `text` in the status caption only, kept out of the history; a caption that
    /// tells of new events stays.
    void showInCaption(const QString &text);
    /// Plans and carries out what the events of a refresh set off.
    void onEventsRead();
    /// Keeps an alert's failure in the history, the first time it happens in this run.
    void noteAlertFailure(const QString &reason);
    void showFocusedRow();
    void onNotificationAction(const QString &eventId, const QString &action);
    void openEventPage(const QString &eventId);
    /// Gives the list model the settings its tooltips and event pages read.
    void showListSettings();
    /// The EventID of the event in row `row` of List1; empty outside the list.
    QString eventIdAt(int row) const;
    void placeWindow();
    /// The outer width the layout holds the window at on the screen `on`.
    static int heldOuterWidth(const QScreen *on);
    void openPreferences();
    Autostart loginEntry() const;
    void setStartAtLogin(bool enabled);
    void onListsReady();
    void onDataStale();
    void onDataBack(qint64 seconds, bool hadData);
    void showStaleMarks();
    void onVoiceClick(QAction *clicked);
    void setListAlert(bool alert);
    void onOpenGroup();
    MapContext mapContext() const;
    void showMap(const MapRequest &request, const MapContext &context);
    void chooseMapProgram(MapProgram program);

    AlertDispatcher *m_alerts;
    RefreshCycle *m_cycle;
    MapPresenter *m_maps;
    NewEventPlanner m_planner;
    SettingsRead m_settingsRead;
    int m_outerHeight = 0;               // the outer height asked for, in pixels
    std::optional<QPoint> m_storedPlace; // the frame's top-left corner; none: centred
    bool m_closed = false;
    bool m_quitting = false; // "Esci", or the session ends: closing ends the monitor
    bool m_inTray = false;
    bool m_captionHoldsEvent = false; // the caption tells of new events: refreshes leave it

    // The window
    QLabel *m_columnHeader = nullptr;
    EventListView *m_eventList = nullptr;
    QWidget *m_busy = nullptr;
    TrayIcon *m_tray = nullptr;
    QSet<QString> m_alertFailuresNoted; // the alerts' failures the history has heard of
    QString m_newestEvent;
    EventListModel *m_rows = nullptr;
    QTimer *m_countdown = nullptr;
    QTimer *m_autoDisplayTimer = nullptr;
    QTimer *m_openMapTimer = nullptr;

    StripControls m_strip;
    MenuControls m_menus;
};
