#pragma once

#include "alerts/effects.h"
#include "alerts/neweventplanner.h"
#include "app/mainwindowgeometry.h"
#include "app/settingsbinder.h"
#include "app/windowcontrols.h"
#include "settings/monitorsettings.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

class AlertDispatcher;
class EventListModel;
class EventListView;
class TrayIcon;
class MapPresenter;
class MapRequests;
class PushChannel;
class PushStateView;
class PushWatch;
class WithdrawalCheck;
struct EventChanges;
struct EventUpdate;
struct Event;
class QLabel;
class QTimer;
class RefreshCycle;
class StaleDataView;
class StatusHistory;

/// The monitor's main window ("Form1"): the column header, the event list and the strip of
/// controls along the bottom, and the menu bar. It composes and wires; the work is done by its
/// collaborators: the refresh cycle and its event catalog, the list model, the new-event
/// planner, the push channel and what its pushes set off, the alert dispatcher, the map presenter,
/// the settings binder, the window's geometry and the status history.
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

    /// The window's collaborators, for the program's wiring and for tests.
    RefreshCycle *cycle() const { return m_cycle; }
    AlertDispatcher *alerts() const { return m_alerts; }
    MapPresenter *maps() const { return m_maps; }
    MapRequests *mapRequests() const { return m_mapRequests; }
    const NewEventPlanner &planner() const { return m_planner; }
    PushChannel *pushChannel() const { return m_push; }
    PushWatch *pushWatch() const { return m_pushWatch; }

    /// `TempoReale`: the address of the push service the window listens to; empty, or no ws://
    /// or wss:// address: none.
    void setPushService(const QString &address);

    /// The tray icon the window closes into, and whose marks and menu it feeds. Without one,
    /// closing the window ends the monitor.
    void attachTray(TrayIcon *tray);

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
    void SaveSettings();
    bool closeIntoTray();

    /// Shows `text` in the status caption and keeps it in the history.
    void setStatus(const QString &text);
    /// The switches a new-event plan reads, as the window holds them now.
    NewEventSwitches newEventSwitches() const;
    /// Plans and carries out what the events of a refresh set off: new events, revisions, and
    /// the events gone asked about.
    void onEventsRead(const EventChanges &changes);
    /// Announces the new events of a refresh; true when it did.
    bool announceNewEvents();
    /// Tells the revisions of a refresh that are worth it, updates shown notifications of the
    /// others; `quiet`: the caption keeps a new event of the same refresh.
    void announceRevisions(const QList<EventUpdate> &updates, bool quiet);
    void onWithdrawn(const Event &event);
    /// Shows a plan's status lines: the first in the caption, held there.
    void tell(const NewEventPlan &plan);
    /// Tells and carries out a quake announced from a push.
    void onPushAnnouncement(const NewEventPlan &plan);
    void onNotificationAction(const QString &eventId, const QString &action);
    void openEventPage(const QString &eventId);
    /// Opens the felt-report questionnaire of the event through the desktop; the caption says
    /// when the service's provider has none for it.
    void openFeltReport(const QString &eventId);
    /// Gives the list model (tooltips, event pages), the map of all events and the alerts the
    /// home place and the FDSN service.
    void showHomeAndService();
    void openPreferences();
    void setStartAtLogin(bool enabled);
    void onListsReady();

    AlertDispatcher *m_alerts;
    RefreshCycle *m_cycle;
    MapPresenter *m_maps;
    PushChannel *m_push;
    PushWatch *m_pushWatch;
    WithdrawalCheck *m_withdrawals;
    NewEventPlanner m_planner;
    SettingsRead m_settingsRead;
    MainWindowGeometry m_geometry{this};
    bool m_closed = false;
    bool m_quitting = false; // "Esci", or the session ends: closing ends the monitor
    bool m_inTray = false;

    // The window
    QLabel *m_columnHeader = nullptr;
    EventListView *m_eventList = nullptr;
    QWidget *m_busy = nullptr;
    QPointer<TrayIcon> m_tray;
    StatusHistory *m_status = nullptr;
    StaleDataView *m_stale = nullptr;
    PushStateView *m_pushState = nullptr;
    MapRequests *m_mapRequests = nullptr;
    QString m_newestEvent;
    QString m_captionEvent; // the EventID the held caption tells of
    EventListModel *m_rows = nullptr;
    QTimer *m_countdown = nullptr;

    StripControls m_strip;
    MenuControls m_menus;
    SettingsBinder m_binder{m_strip, m_menus, m_cycle, m_alerts, &m_geometry};
};
