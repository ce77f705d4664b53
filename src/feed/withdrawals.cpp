#include "feed/withdrawals.h"

#include "feed/eventline.h"
#include "feed/fdsnclient.h"
#include "feed/feedlog.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>

QList<Event> withdrawalCandidates(const QList<Event> &gone, const QDate &today,
                                  std::optional<double> threshold)
{
    const QDateTime from(today.addDays(-20), QTime(0, 0), QTimeZone::utc());
    QList<Event> candidates;
    for (const Event &event : gone) {
        if (!event.utcTime.isValid() || event.utcTime < from)
            continue;
        if (threshold && (!event.magnitude || !std::isfinite(*event.magnitude) ||
                          std::lround(*event.magnitude * 10) < std::lround(*threshold * 10)))
            continue;
        candidates.append(event);
    }
    if (candidates.size() > kMostWithdrawalChecks)
        return {};
    return candidates;
}

QUrl eventQueryUrl(const QString &base, const QString &eventId)
{
    QString trimmed = base.trimmed();
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QUrl baseUrl(trimmed, QUrl::StrictMode);
    const QString scheme = baseUrl.scheme();
    if (eventId.isEmpty() || !baseUrl.isValid() || baseUrl.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        baseUrl.hasQuery() || baseUrl.hasFragment() || !baseUrl.userInfo().isEmpty())
        return {};
    // The EventID is a value of its own: whatever it holds, it cannot end it or add a parameter.
    return QUrl::fromEncoded(
        trimmed.toUtf8() + QByteArrayLiteral("/fdsnws/event/1/query?eventid=") +
            QUrl::toPercentEncoding(eventId) + QByteArrayLiteral("&format=text"),
        QUrl::StrictMode);
}

WithdrawalCheck::WithdrawalCheck(QObject *parent) : QObject(parent), m_client(new FdsnClient(this))
{
    connect(m_client, &FdsnClient::finished, this, &WithdrawalCheck::onReply);
}

void WithdrawalCheck::check(const QString &service, const QList<Event> &events)
{
    for (const Event &event : events)
        m_waiting.append({service, event});
    next();
}

void WithdrawalCheck::next()
{
    while (!m_asked && !m_waiting.isEmpty()) {
        const auto [service, event] = m_waiting.takeFirst();
        const QUrl url = eventQueryUrl(service, event.id);
        if (!url.isValid() || !m_client->get(url))
            continue;
        m_asked = event;
    }
}

void WithdrawalCheck::onReply(const FdsnReply &reply)
{
    const Event event = *m_asked;
    m_asked.reset();
    bool gone = false;
    if (reply.received && (reply.status == 204 || reply.status == 404)) {
        gone = true;
    } else if (reply.received && reply.status == 200 && hasEventHeader(reply.body)) {
        // A service that answers with a list: the event is gone when the list lacks it.
        const ParsedReply parsed = parseReply(reply.body, QString());
        gone = std::none_of(parsed.events.cbegin(), parsed.events.cend(),
                            [&event](const Event &listed) { return listed.id == event.id; });
    }
    qCDebug(lcFeed) << "event" << event.id << (gone ? "withdrawn" : "not withdrawn, or unknown")
                    << reply.status << reply.error;
    if (gone)
        emit withdrawn(event);
    next();
}
