#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

class PushChannel;
class QDate;
class QLabel;
class QMenuBar;
class StatusHistory;
class TrayIcon;

/// Where the real-time alerts' channel stands, as the window tells it.
enum class PushState
{
    Off,          ///< not started: nothing is shown
    Opening,      ///< started, its first connection not yet made nor failed
    Connected,    ///< connected
    NotConnected, ///< down, trying again by itself
};

/// The state in a few words, for the menu bar and the tray: "Tempo reale: collegato",
/// "Tempo reale: non collegato dalle 17:20" (`sinceLocal`'s date named when it is not `today`);
/// empty when the channel is off.
QString pushStateText(PushState state, const QDateTime &sinceLocal, const QDate &today);

/// A span of `seconds` in words, down to the second: "12 secondi", "1 minuto", "3 ore".
QString outageSpanText(qint64 seconds);

/// The history's line when an outage starts: after a connection (`wasConnected`) or at the
/// first opening.
QString pushLostText(bool wasConnected);

/// The history's line when an outage of `seconds` ends: after a connection (`wasConnected`) or
/// at the first opening.
QString pushBackText(qint64 seconds, bool wasConnected);

/// Shows the state of the real-time alerts' channel without a dialog: a label in the right
/// corner of the menu bar ("TempoReale", a coloured dot before its text, the address and since
/// when in its tooltip), one line of the tray's tooltip, and one line of the history when an
/// outage starts and one when it ends, however many tries it takes. While the channel is off
/// the label is hidden and the tray has no line.
///
/// The channel tells no signal when it is started or stopped: whoever starts or stops it calls
/// update() after.
class PushStateView : public QObject
{
    Q_OBJECT
public:
    /// Follows `channel`, the label going into the corner of `menuBar` and the outages into
    /// `status`.
    PushStateView(PushChannel *channel, QMenuBar *menuBar, StatusHistory *status,
                  QObject *parent = nullptr);

    /// The tray whose tooltip gets the state's line; null for none.
    void attachTray(TrayIcon *tray);

    /// Shows the channel's state as it is now.
    void update();

    /// The state shown.
    PushState state() const { return m_state; }
    /// The label's text and the tray's line; empty while the channel is off.
    QString text() const;
    /// The label in the menu bar's corner.
    QLabel *label() const { return m_label; }

private:
    void onConnectedChanged(bool connected);
    void onLost(const QDateTime &sinceUtc);
    void onBack(const QDateTime &sinceUtc);

    PushChannel *m_channel;
    StatusHistory *m_status;
    QLabel *m_label;
    QPointer<TrayIcon> m_tray;
    PushState m_state = PushState::Off;
    bool m_inOutage = false;
    QDateTime m_outageSince;              // UTC, as the channel told it
    bool m_outageAfterConnection = false; // the outage began with a drop, not a first opening
    bool m_droppedFromConnection = false; // went down from connected, the outage not yet told
};
