#pragma once

#include "alerts/effects.h"
#include "alerts/neweventplanner.h"
#include "feed/event.h"
#include "feed/namedplace.h"
#include "feed/pushmessage.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <functional>

class QUrl;

/// Seconds after a push at which the list's provider is asked for the quake, while it does not
/// list it: at once, then again at these.
inline constexpr std::array<qint64, 5> kPushAsks = {0, 15, 30, 60, 120};
/// Seconds between two refreshes started by pushes.
inline constexpr qint64 kPushRefreshSpacing = 10;
/// Seconds after a push that its early notification goes out even when no refresh has
/// answered by then (the provider busy, or asking to wait).
inline constexpr qint64 kEarlyNoticeLatest = 10;
/// Seconds after a push that it is announced from its own values even when the provider's
/// last answer has not come.
inline constexpr qint64 kPushGiveUp = 180;
/// Kilometres within which the nearest provincial capital names a pushed quake's place.
inline constexpr double kNearPlaceKm = 60;

/// "12 km da Perugia": where `point` lies from the nearest of `places` within kNearPlaceKm
/// ("Perugia" itself within a kilometre); otherwise `region` as words ("Central Italy").
QString pushPlace(const GeoPoint &point, const QString &region, const QList<NamedPlace> &places);

/// The source a push service speaks for, as the history and the notifications name it: "EMSC"
/// for the European-Mediterranean centre's portal, otherwise the address's host.
QString pushSourceName(const QUrl &address);

/// Makes a quake pushed by the push channel reach the user at once, and be announced once.
///
/// A push that matters (pushRelevance(), against the list's provider and threshold) and that the
/// list does not hold yet asks the provider at once and then again kPushAsks after it (through
/// the ask function: a refresh as "Aggiorna" starts one; at most one every
/// kPushRefreshSpacing seconds, never while one is under way). If the refresh asked for it
/// does not list it, an early notification goes out from the push's values ("M 3.4 · 12 km da
/// Perugia", "Segnalato da EMSC, in attesa di INGV"), if the alert rules pick it. When the
/// provider lists it, the list's announcement tells of it (reports() lets the planner replace
/// the early notification and say which source came first). After the last ask, the quake is
/// announced in full from the push's values, "secondo EMSC"; the provider's event of it is then
/// not announced again (reports() says so). A later push about a quake already known changes no
/// sound. At most kEventsAnnounced waiting quakes are told from their pushes; the others of a
/// swarm only bring the list up to date, and the list's announcement tells of them.
///
/// Time goes by the monitor's clock (Clock::nowUtc()) and moves on at each tick().
class PushWatch : public QObject
{
    Q_OBJECT
public:
    /// Starts a refresh of the list; false when none can start now.
    using AskProvider = std::function<bool()>;
    /// The switches a plan reads, as they stand now.
    using Switches = std::function<NewEventSwitches()>;

    explicit PushWatch(QObject *parent = nullptr);

    void setAskProvider(AskProvider ask) { m_ask = std::move(ask); }
    void setSwitches(Switches switches) { m_switches = std::move(switches); }
    /// The list's FDSN service: its area and its name ("INGV").
    void setService(const QString &service);
    /// The push service's name, "EMSC".
    void setSource(const QString &source) { m_source = source; }
    /// The places that name a pushed quake's whereabouts (the provincial capitals).
    void setPlaces(const QList<NamedPlace> &places) { m_places = places; }

    /// A frame's reading from the channel; `listed` are the events the list holds now.
    void take(const PushReading &reading, const QList<Event> &listed);
    /// A refresh has ended, its events planned: `listed` are the events the list holds now.
    void refreshEnded(const QList<Event> &listed);
    /// One tick at Clock::nowUtc(): asks that are due, early notifications, announcements.
    void tick();

    /// The quakes pushed and not yet in the list, and those announced from a push, for the
    /// planner of the next refresh.
    QList<EarlyReport> reports() const;

    /// How many pushed quakes wait for the list.
    int waiting() const;

signals:
    /// An early notification to show.
    void notice(const Notification &notification);
    /// A quake to announce in full from the push's values, as a plan of one event.
    void announce(const NewEventPlan &plan);
    /// A line for the history.
    void note(const QString &line);

private:
    struct Quake
    {
        PushedEvent event;
        QDateTime heard;      // when the first push of it came
        int asksMade = 0;     // of kPushAsks, those due and made
        int asksAnswered = 0; // of those, the ones whose refresh has ended
        bool noticed = false;
        bool announced = false;
        bool worth = false; // the alert rules pick it
    };

    Quake *known(const PushedEvent &event);
    int told() const; // waiting quakes that are told from their pushes
    bool picked(const PushedEvent &event, const NewEventSwitches &switches) const;
    Event eventOf(const PushedEvent &pushed) const;
    void sendNotice(Quake &quake);
    void announceFromPush(Quake &quake);
    QString providerName() const;
    static QString tagOf(const Quake &quake);

    AskProvider m_ask;
    Switches m_switches;
    QString m_service;
    QString m_source = QStringLiteral("EMSC");
    QList<NamedPlace> m_places;
    QList<Quake> m_quakes; // waiting for the list, or announced from a push
    QDateTime m_lastAsk;   // when the last refresh started by a push started
    bool m_asking = false; // that refresh is under way
};
