#include "feed/servicewatch.h"

#include <algorithm>

namespace {

constexpr qint64 kStaleAfter = 15 * 60;

} // namespace

ServiceWatch::ServiceWatch(const QDateTime &startUtc) : m_start(startUtc) {}

std::optional<qint64> ServiceWatch::answered(const QDateTime &nowUtc)
{
    std::optional<qint64> outage;
    if (m_stale)
        outage = since().secsTo(nowUtc);
    m_lastData = nowUtc;
    m_reason.clear();
    m_failuresInRow = 0;
    m_stale = false;
    return outage;
}

void ServiceWatch::failed(const QString &statusText)
{
    ++m_failuresInRow;
    m_reason = statusText;
    if (!m_reason.isEmpty())
        m_reason[0] = m_reason.at(0).toLower();
}

bool ServiceWatch::check(const QDateTime &nowUtc, double interval)
{
    if (m_stale || m_failuresInRow == 0)
        return false;
    m_stale = since().secsTo(nowUtc) >= staleAfter(interval);
    return m_stale;
}

qint64 staleAfter(double interval)
{
    // An interval that cannot be counted leaves the 15 minutes.
    if (!(interval > 0))
        return kStaleAfter;
    return std::max<qint64>(kStaleAfter, qint64(std::min(3 * interval, 1e15)));
}

QString spanText(qint64 seconds)
{
    const qint64 minutes = std::max<qint64>(0, seconds) / 60;
    if (minutes >= 120)
        return QStringLiteral("%1 ore").arg(minutes / 60);
    return minutes == 1 ? QStringLiteral("1 minuto") : QStringLiteral("%1 minuti").arg(minutes);
}

QString staleNotice(qint64 seconds, const QString &reason)
{
    return QStringLiteral("Nessun dato dal servizio da %1: %2").arg(spanText(seconds), reason);
}

QString dataBackText(qint64 seconds, bool hadData)
{
    return (hadData ? QStringLiteral("Dati di nuovo disponibili dopo %1")
                    : QStringLiteral("Primi dati ricevuti dopo %1"))
        .arg(spanText(seconds));
}

QString staleNotificationBody(const QDateTime &since, const QDate &today, bool hadData)
{
    const QString when = since.date() == today
                             ? QStringLiteral("alle ") + since.toString(QStringLiteral("HH:mm"))
                             : since.toString(QStringLiteral("'il' dd/MM/yyyy 'alle' HH:mm"));
    return (hadData ? QStringLiteral("Ultimi dati ricevuti %1.")
                    : QStringLiteral("Nessun dato dall'avvio, %1."))
               .arg(when) +
           QStringLiteral(" Tremoria continua a riprovare.");
}

QString staleSinceText(const QDateTime &since, const QDate &today, bool hadData,
                       const QString &reason)
{
    const QString time = since.toString(QStringLiteral("HH:mm"));
    const QString date = since.toString(QStringLiteral("dd/MM/yyyy"));
    const bool sameDay = since.date() == today;
    QString when;
    if (hadData)
        when = sameDay ? QStringLiteral("dalle ") + time
                       : QStringLiteral("dal %1 alle %2").arg(date, time);
    else
        when = sameDay ? QStringLiteral("dall'avvio, alle ") + time
                       : QStringLiteral("dall'avvio, il %1 alle %2").arg(date, time);
    return QStringLiteral("Nessun dato %1: %2").arg(when, reason);
}
