#pragma once

#include "feed/event.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class FdsnClient;
struct FdsnReply;

/// The most events gone in one refresh that are asked about one by one: more at once is no
/// withdrawal but a change of the list (a provider's trouble), and is not asked about.
inline constexpr int kMostWithdrawalChecks = 5;

/// Of the events a refresh no longer lists (`gone`), those that may have been withdrawn: still
/// inside the refresh's twenty days (from midnight of `today` - 20 days, UTC as the query
/// asks) and, as last known, at or above `threshold`. Those that aged out or fell below a new
/// threshold are not. None when more than kMostWithdrawalChecks are.
QList<Event> withdrawalCandidates(const QList<Event> &gone, const QDate &today,
                                  std::optional<double> threshold);

/// The address that asks the service at `base` for the one event `eventId`
/// ("/fdsnws/event/1/query?eventid=…&format=text"); invalid for a base that is no service
/// address or an EventID that is empty.
QUrl eventQueryUrl(const QString &base, const QString &eventId);

/// Finds out whether events that left the list were withdrawn: asks the provider for each by
/// its EventID, one at a time. An answer without it (204, 404, or a list that does not hold it)
/// is a withdrawal; an answer that holds it (the event revised below the threshold, or moved)
/// is not; no answer says nothing.
class WithdrawalCheck : public QObject
{
    Q_OBJECT
public:
    explicit WithdrawalCheck(QObject *parent = nullptr);

    /// Asks `service` about each of `events`, after those still waiting.
    void check(const QString &service, const QList<Event> &events);

    /// The client that asks (its limits can be set).
    FdsnClient *client() const { return m_client; }

signals:
    /// The provider no longer has `event` (as last known).
    void withdrawn(const Event &event);

private:
    void next();
    void onReply(const FdsnReply &reply);

    FdsnClient *m_client;
    QList<QPair<QString, Event>> m_waiting; // service, event
    std::optional<Event> m_asked;
};
