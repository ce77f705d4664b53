#pragma once

#include "feed/pushmessage.h"

#include <QDateTime>
#include <QObject>
#include <QUrl>

#include <functional>

class QTimer;
class QWebSocket;

/// Seconds between two pings of a connected push channel.
inline constexpr qint64 kPushPingInterval = 15;
/// Seconds a connection may stay silent, no frame and no answer to a ping, before it is taken
/// as lost: three pings unanswered.
inline constexpr qint64 kPushSilenceLimit = 3 * kPushPingInterval;
/// Seconds an opening may take before it is given up.
inline constexpr qint64 kPushOpenTimeout = 30;
/// Seconds connected after which the wait before reconnecting is back to its shortest.
inline constexpr qint64 kPushStableAfter = 30;
/// The shortest and the longest wait before reconnecting, seconds (before the jitter).
inline constexpr double kPushRetryMin = 1;
inline constexpr double kPushRetryMax = 5 * 60;

/// The seconds to wait before the next try after `retries` earlier waits of this outage:
/// kPushRetryMin, doubled for each earlier wait up to kPushRetryMax, then spread by ±20 % with
/// `random` (0 gives -20 %, 0.5 none, 1 +20 %).
double pushRetryDelay(int retries, double random);

/// The push channel: a WebSocket client that only reads (it sends no message, only pings) from
/// one address, and tells each frame's reading and whether it is connected.
///
/// Time goes by the monitor's clock (Clock::nowUtc()) and moves on at each tick(), which the
/// channel's own one-second timer calls and a test may call itself. While connected, a tick pings
/// every kPushPingInterval seconds and drops a connection silent for kPushSilenceLimit. A
/// connection that drops or an opening that fails waits pushRetryDelay() and tries again; each
/// wait doubles the next, and kPushStableAfter seconds connected bring the next back to the
/// shortest.
///
/// The state is told as it changes: `connectedChanged` when the channel comes up or goes down,
/// with since when; `lost` once when an outage starts (a drop, or a first opening that fails)
/// and `back` once when it ends, however many tries it took. Frames over kMaxPushFrameBytes are
/// refused by the socket itself (which closes the connection, as the protocol asks), counted
/// and told as a skipped reading.
class PushChannel : public QObject
{
    Q_OBJECT
public:
    explicit PushChannel(QObject *parent = nullptr);
    ~PushChannel() override;

    /// Where the jitter of the waits comes from: numbers in [0, 1]. By default the system's
    /// random generator.
    void setRandomSource(std::function<double()> source);

    /// Opens `address` (ws:// or wss://) at once and keeps it open until stop(); an address that
    /// is empty or no WebSocket address leaves the channel off.
    void start(const QUrl &address);
    /// Closes the connection and stops trying; no outage is told.
    void stop();

    /// One tick at Clock::nowUtc(): tries again when a wait is over, pings, gives up a silent
    /// connection or an opening that takes too long.
    void tick();

    /// The one-second timer that calls tick(); it runs while the channel is started.
    QTimer *timer() const { return m_timer; }

    bool isStarted() const { return m_address.isValid(); }
    /// The address the channel reads from; empty while off.
    QUrl address() const { return m_address; }
    bool isConnected() const { return m_connected; }
    /// Since when (UTC) the channel is connected, or not connected; null while off.
    QDateTime since() const { return m_since; }
    /// When (UTC) the next try starts; null while connected, opening or off.
    QDateTime nextTry() const { return m_nextTry; }
    /// When (UTC) the connection last gave a sign of life: a frame or an answer to a ping.
    QDateTime lastHeard() const { return m_lastHeard; }

    /// Frames refused for their size, and frames skipped by the reader (those included).
    int oversizeFrames() const { return m_oversizeFrames; }
    int skippedFrames() const { return m_skippedFrames; }

signals:
    /// A frame's reading: an event, or why the frame was skipped.
    void frameRead(const PushReading &reading);
    /// The channel came up (`connected`) or went down, at `sinceUtc`.
    void connectedChanged(bool connected, const QDateTime &sinceUtc);
    /// An outage started: not connected since `sinceUtc`.
    void lost(const QDateTime &sinceUtc);
    /// The outage that started at `sinceUtc` is over.
    void back(const QDateTime &sinceUtc);
    /// The next try waits `seconds`.
    void retryScheduled(double seconds);

private:
    void open();
    void onConnected();
    void onTextMessage(const QString &message);
    void onBinaryMessage();
    void onGone();
    void release();
    void skip(const PushReading &reading);

    QUrl m_address;
    QWebSocket *m_socket = nullptr;
    QTimer *m_timer = nullptr;
    std::function<double()> m_random;
    bool m_connected = false;
    bool m_inOutage = false;
    QDateTime m_since;
    QDateTime m_opening;
    QDateTime m_nextTry;
    QDateTime m_lastHeard;
    QDateTime m_lastPing;
    int m_retries = 0;
    int m_oversizeFrames = 0;
    int m_skippedFrames = 0;
};
