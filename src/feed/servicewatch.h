#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

/// Whether the FDSN service gives data, as the refresh cycle finds it: the failures in a row,
/// when data last came, and whether what the window shows has gone stale.
///
/// The data go stale when the last refresh failed and none has brought data for staleAfter()
/// seconds, counted from the last that did or, before any did, from the start. They stay stale
/// until the service answers again: an outage goes stale once, however long it lasts.
class ServiceWatch
{
public:
    /// A watch from `startUtc`, before any refresh.
    explicit ServiceWatch(const QDateTime &startUtc);

    /// The service answered a refresh at `nowUtc`. When the data had gone stale, returns how
    /// long they came from nowhere (seconds since the last data, or since the start).
    std::optional<qint64> answered(const QDateTime &nowUtc);
    /// A refresh failed; `statusText` is what the status caption said of it ("Connessione
    /// rifiutata da webservices.ingv.it").
    void failed(const QString &statusText);
    /// Looks at `nowUtc`, with refreshes every `interval` seconds: true once per outage, when
    /// the data go stale.
    bool check(const QDateTime &nowUtc, double interval);

    int failuresInRow() const { return m_failuresInRow; }
    bool isStale() const { return m_stale; }
    /// Why the last refresh failed, to follow a colon ("connessione rifiutata da ..."); empty
    /// once the service has answered.
    QString reason() const { return m_reason; }
    /// When data last came (UTC); null before any did.
    QDateTime lastData() const { return m_lastData; }
    /// Since when no data came: the last data, or the start before any.
    QDateTime since() const { return m_lastData.isValid() ? m_lastData : m_start; }

private:
    QDateTime m_start;
    QDateTime m_lastData;
    QString m_reason;
    int m_failuresInRow = 0;
    bool m_stale = false;
};

/// Seconds without data after which they are stale: 15 minutes, or three refresh intervals
/// when that is longer.
qint64 staleAfter(double interval);

/// A span of `seconds` in words: whole minutes ("1 minuto", "23 minuti"), whole hours from two
/// hours on ("3 ore").
QString spanText(qint64 seconds);

/// The notice that the data have gone stale: "Nessun dato dal servizio da 15 minuti: connessione
/// rifiutata da webservices.ingv.it".
QString staleNotice(qint64 seconds, const QString &reason);

/// Since when and why no data came, for a tooltip: "Nessun dato dalle 14:02: connessione
/// rifiutata da webservices.ingv.it". `since` is local time; its date is named when it is not
/// `today`; "dall'avvio" when no data had come since the start.
QString staleSinceText(const QDateTime &since, const QDate &today, bool hadData,
                       const QString &reason);

/// The body of the notification that the data have gone stale: "Ultimi dati ricevuti alle 14:02.
/// Tremoria continua a riprovare." (or "Nessun dato dall'avvio, alle 14:02. ..."). `since` is
/// local time; its date is named when it is not `today`.
QString staleNotificationBody(const QDateTime &since, const QDate &today, bool hadData);

/// The history line of data back after `seconds` of stale ones: "Dati di nuovo disponibili dopo
/// 23 minuti"; "Primi dati ricevuti dopo 23 minuti" when none had come since the start.
QString dataBackText(qint64 seconds, bool hadData);
