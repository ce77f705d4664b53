#pragma once

#include "feed/eventline.h"
#include "feed/servicewatch.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class EventCatalog;
class FdsnClient;
class QThreadPool;
class QTimer;
struct FdsnReply;

/// What one tick of the countdown does, from the countdown as it stood.
struct CountdownTick
{
    bool refresh = false; ///< a refresh starts now
    QString tag;          ///< the countdown after the tick
    QString shown;        ///< the seconds to show; empty when the box keeps its text
    bool failed = false;  ///< the tick failed: the status caption says so
};

/// One tick: stopped, nothing happens. A countdown at 0 reloads the interval and refreshes,
/// unless a refresh still waits (then the tick fails and the countdown stays at 0, so that the
/// next tick tries again). Then the countdown goes down by one second. A countdown or an
/// interval that is not a number fails the tick.
CountdownTick countdownTick(const QString &tag, const QString &interval, bool stopped, bool busy);

/// The bounds, in seconds, of the wait a provider's `Retry-After` is taken for.
inline constexpr qint64 kRetryAfterMin = 10;
inline constexpr qint64 kRetryAfterMax = 60 * 60;

/// The seconds to wait for the next try after `failuresInRow` failed refreshes, with refreshes
/// every `interval` seconds: 30 after the first, doubled after each one more, never longer than
/// the interval; the interval itself when nothing failed. A provider's `retryAfter` wins, kept
/// within kRetryAfterMin and kRetryAfterMax.
double retryDelay(int failuresInRow, double interval, std::optional<qint64> retryAfter);

/// A reply as read away from the window's thread.
struct ReadReply
{
    bool hasHeader = false;     ///< the text carries the FDSN header
    ParsedReply parsed;         ///< its events
    QList<qsizetype> textOrder; ///< the text order of its listed events (see textOrderIndices)
};

/// Reads a reply's text: normalised, its first `maxEvents` events read and filtered by
/// `filterWord`, the listed ones put in text order. Safe on any thread.
ReadReply readReply(const QString &body, const QString &filterWord,
                    int maxEvents = kMaxReplyEvents);

/// The text of a countdown value: a whole number stays whole however large it is.
QString countdownText(double seconds);

/// The refresh cycle: the one-second countdown (the timer "Timer1", whose `tag` property holds
/// the seconds left), the query to the FDSN service and the event catalog its replies fill.
///
/// A refresh reports its steps through signals, in this order: the status of the reply, the
/// count of events, the lines it skipped (a status), then the catalog tells what the events
/// read changed (EventCatalog::refreshed), then `listsReady`; `refreshEnded` closes every
/// refresh, whatever its outcome.
///
/// A refresh that fails (no answer, an HTTP status other than 200 or 204, a reply that is no
/// FDSN list) sets the countdown to try again sooner (retryDelay()); an answer brings the
/// interval back. The tick watches for data gone stale (ServiceWatch) and says so once per
/// outage (`dataStale`), and the answer that ends it says so too (`dataBack`).
class RefreshCycle : public QObject
{
    Q_OBJECT
public:
    /// A cycle whose countdown starts at "0"; the timer is not started.
    explicit RefreshCycle(QObject *parent);
    ~RefreshCycle() override;

    /// The countdown timer, "Timer1".
    QTimer *timer() const { return m_countdown; }

    /// The countdown as the timer's tag keeps it.
    QString tag() const;
    void setTag(const QString &tag);

    /// `RefreshInterval`: the seconds between two refreshes, as text.
    QString refreshInterval() const { return m_refreshInterval; }
    void setRefreshInterval(const QString &interval) { m_refreshInterval = interval; }

    /// The base address of the FDSN service.
    QString service() const { return m_service; }
    void setService(const QString &service) { m_service = service; }

    /// What the threshold box and the filter box hold; read when a refresh starts and when its
    /// reply is parsed.
    void setThreshold(const QString &threshold) { m_threshold = threshold; }
    void setFilterText(const QString &filterText) { m_filterText = filterText; }

    /// Milliseconds a refresh waits without data before it gives up (60 s by default).
    void setRequestTimeout(int milliseconds);

    /// The events the replies brought: the refresh's own catalog.
    EventCatalog *catalog() const { return m_catalog; }

    /// The event lines of the listed events, the hidden lists: 0 in text order (case
    /// ignored), 1 in reply order.
    QStringList hiddenList(int index) const;

    /// The client that asks the service (its limits can be set).
    FdsnClient *client() const { return m_fdsn; }

    /// True while a refresh waits for the service or its reply is being read.
    bool isRefreshing() const;

    /// One tick of the countdown; a tick that finds 0 starts a refresh.
    CountdownTick tick(bool stopped);

    /// "Aggiorna": reloads the countdown and refreshes at once. False, and nothing changes,
    /// while a refresh still waits or the provider's wait (askNotBefore()) is not over.
    bool refreshNow();

    /// The time (UTC) before which the provider asked not to be asked again, with a
    /// `Retry-After` of a 429 or 503 reply (kept within kRetryAfterMin and kRetryAfterMax);
    /// null when it did not or that time has come. No refresh starts before it: the countdown
    /// shows the seconds left to it.
    QDateTime askNotBefore() const;

    /// An interval picked from the chooser: the interval and the countdown both take it.
    void pickInterval(const QString &interval);

    /// `newINGV`: starts one refresh. Does nothing while another one waits, or before
    /// askNotBefore().
    void newINGV();

    /// Whether the service gives data: failures in a row, the last data, stale or not.
    const ServiceWatch &watch() const { return m_watch; }

signals:
    /// A status message of the refresh.
    void status(const QString &text);
    /// A message of a refresh going as refreshes usually go ("Aggiornamento in corso...", data
    /// received as the time before): for the caption, not for the history.
    void progress(const QString &text);
    /// The number of events of the reply, as the count label shows it.
    void eventCount(const QString &text);
    /// A refresh waits for the service (true), or has ended (false).
    void busy(bool waiting);
    /// The catalog holds a whole reply.
    void listsReady();
    /// A refresh has ended, whatever its outcome.
    void refreshEnded();
    /// No data for so long that what is shown has gone stale (see watch()); once per outage.
    void dataStale();
    /// The service answered after the data had gone stale, `seconds` after the last data came
    /// (after the start, when `hadData` is false: none had come).
    void dataBack(qint64 seconds, bool hadData);

private:
    void onReply(const FdsnReply &reply);
    void onRead();
    void answered();
    void reportAnswer(const QString &text);
    void reportFailure(const QString &text);
    void failed(const QString &statusText, bool retrySooner,
                std::optional<qint64> retryAfter = std::nullopt);

    QTimer *m_countdown;
    FdsnClient *m_fdsn;
    QString m_refreshInterval = QStringLiteral("360");
    QString m_service;
    QString m_queryHost;       // the server the refresh under way asks
    QString m_lastFailure;     // the failure said last, without its time
    QDateTime m_notBefore;     // the provider's Retry-After, UTC
    QSet<QString> m_plainSaid; // the plain-http hosts the status has warned of this run
    QString m_threshold;
    QString m_filterText;
    EventCatalog *m_catalog;
    // One thread ("reader") reads the replies and lets go of the events they replace, one task
    // after the other: each reply is freed by the thread that made it, before the next one is
    // read, and the memory of one reply serves the next.
    QThreadPool *m_reader;
    QFutureWatcher<ReadReply> m_parsing;
    ServiceWatch m_watch;
};
