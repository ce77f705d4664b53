// From a frame of the push service to the desktop notification, beside the least that path
// needs, in the same run and interleaved frame by frame:
//   push path  a loopback QWebSocketServer sends a create frame; PushChannel receives it and
//              reads it (readPushFrame); PushWatch finds that it matters to an INGV list and is
//              not listed, asks the provider (a stand-in answering at once, without it) and
//              makes the early notification; DbusNotifier::notify asks for it;
//   bare       the same server sends the same frame to a bare QWebSocket, whose
//              textMessageReceived hands a notification made beforehand to the same
//              DbusNotifier::notify.
// Each time runs from the server's send to the moment the notification service has the Notify
// call. Both paths use one session bus of the run's own (dbus-daemon) and a recording
// notification service on a connection and a thread of its own, as a desktop's service is
// another process. The two paths take turns, each going first every other frame.
//
// The benchmark pushFrameToNotification reports the push path's mean as its time and these
// counters (--benchmark_format=json names them so): push_median_us, push_p95_us,
// bare_median_us, bare_p95_us, ratio_median, ratio_p95.
#include "alerts/dbusnotifier.h"
#include "alerts/pushwatch.h"
#include "common/clock.h"
#include "feed/pushchannel.h"
#include "feed/pushmessage.h"
#include "privatebus.h"
#include "settings/homeplaces.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

// Frames per path in one run, after the warm-up.
constexpr int kFrames = 400;
constexpr int kWarmUpFrames = 20;
// The longest any one wait may take before the run gives up.
constexpr int kWatchdogMs = 30000;

const QString kService = QStringLiteral("https://webservices.ingv.it");
constexpr double kThreshold = 2.0;
const QString kNotificationsName = QStringLiteral("org.freedesktop.Notifications");

// A desktop's notification service: notes when each Notify call arrives, by the steady clock,
// and what it was asked to show.
class Recorder : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call
    {
        SteadyClock::time_point at;
        QString summary;
    };

    int calls() const
    {
        QMutexLocker lock(&m_mutex);
        return int(m_calls.size());
    }
    Call call(int index) const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls.at(std::size_t(index));
    }

signals:
    void notified();

public slots:
    QStringList GetCapabilities() const
    {
        return {QStringLiteral("body"), QStringLiteral("actions")};
    }
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &,
                const QStringList &, const QVariantMap &, int)
    {
        const SteadyClock::time_point at = SteadyClock::now();
        uint id = 0;
        {
            QMutexLocker lock(&m_mutex);
            m_calls.push_back({at, summary});
            id = uint(m_calls.size());
        }
        emit notified();
        return id;
    }

private:
    mutable QMutex m_mutex;
    std::vector<Call> m_calls;
};

// The recorder on its own bus connection, served by a thread of its own.
class Desktop
{
public:
    explicit Desktop(const QString &address)
    {
        m_recorder.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_recorder,
            [this, address] {
                QDBusConnection bus = QDBusConnection::connectToBus(address, kConnection);
                m_ready = bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                             &m_recorder, QDBusConnection::ExportAllSlots) &&
                          bus.registerService(kNotificationsName);
            },
            Qt::BlockingQueuedConnection);
    }
    ~Desktop()
    {
        QMetaObject::invokeMethod(
            &m_recorder, [] { QDBusConnection::disconnectFromBus(kConnection); },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    bool isReady() const { return m_ready; }
    Recorder &recorder() { return m_recorder; }

private:
    static inline const QString kConnection = QStringLiteral("desktop");
    Recorder m_recorder;
    QThread m_thread;
    bool m_ready = false;
};

// A create frame as the push service sends it, for an event of now in central Italy.
QString createFrame(int number, const QDateTime &utcTime)
{
    const QString unid = QStringLiteral("20261214_%1").arg(number, 7, 10, QLatin1Char('0'));
    const double latitude = 42.5 + (number % 50) * 0.01;
    const double longitude = 13.0 + (number % 70) * 0.01;
    const double depth = 8.0 + number % 9;
    const QString time = utcTime.toString(Qt::ISODateWithMs);
    const QJsonObject properties{
        {"source_id", QString::number(1700000 + number)},
        {"source_catalog", "EMSC-RTS"},
        {"lastupdate", time},
        {"time", time},
        {"flynn_region", "CENTRAL ITALY"},
        {"lat", latitude},
        {"lon", longitude},
        {"depth", depth},
        {"evtype", "ke"},
        {"auth", "INGV"},
        {"mag", 2.5 + (number % 20) * 0.1},
        {"magtype", "ml"},
        {"unid", unid},
    };
    const QJsonObject feature{
        {"type", "Feature"},
        {"geometry",
         QJsonObject{{"type", "Point"}, {"coordinates", QJsonArray{longitude, latitude, -depth}}}},
        {"id", unid},
        {"properties", properties},
    };
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"action", "create"}, {"data", feature}})
                                 .toJson(QJsonDocument::Compact));
}

// The early notification the program makes of `event`, made beforehand for the bare path.
Notification notificationOf(const PushedEvent &event)
{
    Notification notification;
    notification.summary = QStringLiteral("M %1 \u00b7 %2")
                               .arg(event.magnitude, 0, 'f', 1)
                               .arg(pushPlace(event.point, event.region, provincialCapitals()));
    notification.body = QStringLiteral("Segnalato da EMSC, in attesa di INGV");
    notification.tag = QStringLiteral("push:") + event.unid;
    return notification;
}

// A list of twenty days as the catalog holds it when the push comes: 200 events of the days
// before, none of them the pushed quake.
QList<Event> listedEvents(const QDateTime &now)
{
    QList<Event> events;
    for (int i = 0; i < 200; ++i) {
        Event event;
        event.id = QString::number(44000000 + i);
        event.utcTime = now.addSecs(-3600 - i * 8000);
        event.point = {38.0 + (i % 90) * 0.1, 8.0 + (i % 100) * 0.1};
        event.pointRead = true;
        event.magnitude = 2.0 + (i % 25) * 0.1;
        events.append(event);
    }
    return events;
}

// ---------------------------------------------------------------------------------------------
// The program's step from a frame's reading to the early notification, as the window wires it:
// PushChannel::frameRead -> PushWatch::take (relevance to an INGV list, the quake looked for
// among the listed events) -> the provider asked -> its answer without the quake ->
// PushWatch::notice -> the notifier. The provider is a stand-in that answers at the next turn
// of the event loop, without the quake, as INGV does in the minutes before it publishes. Each
// frame meets a watch of its own, made before the frame is sent: the first push of a quake.
struct PushPath
{
    std::unique_ptr<PushWatch> watch;
    QList<Event> listed;
    int asks = 0;

    void connect(PushChannel &channel, Notifier &notifier)
    {
        QObject::connect(&channel, &PushChannel::frameRead, &channel,
                         [this](const PushReading &reading) { watch->take(reading, listed); });
        m_notifier = &notifier;
    }

    // A watch for the next frame, as the window sets it up.
    void renew(const QDateTime &now)
    {
        listed = listedEvents(now);
        watch = std::make_unique<PushWatch>();
        watch->setService(kService);
        watch->setPlaces(provincialCapitals());
        watch->setSwitches([] {
            NewEventSwitches switches;
            switches.listThreshold = kThreshold;
            return switches;
        });
        PushWatch *current = watch.get();
        watch->setAskProvider([this, current] {
            ++asks;
            QMetaObject::invokeMethod(
                current, [this, current] { current->refreshEnded(listed); }, Qt::QueuedConnection);
            return true;
        });
        QObject::connect(
            current, &PushWatch::notice, current,
            [this](const Notification &notification) { m_notifier->notify(notification); });
    }

private:
    Notifier *m_notifier = nullptr;
};
// ---------------------------------------------------------------------------------------------

// Runs this thread's event loop until `done`, or until the watchdog gives up (false). The loop
// is woken by every notification the recorder takes and by the sockets.
bool waitUntil(Recorder &recorder, const std::function<bool()> &done)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto check = [&loop, &done] {
        if (done())
            loop.quit();
    };
    QObject::connect(&recorder, &Recorder::notified, &loop, check, Qt::QueuedConnection);
    watchdog.start(kWatchdogMs);
    loop.exec();
    return done();
}

// The session bus of the run and the notification service on it, made once: the program's
// session bus connection is made at its first use and kept to the end.
struct Session
{
    QTemporaryDir folder;
    PrivateBus bus;
    std::unique_ptr<Desktop> desktop;

    QString open()
    {
        if (!folder.isValid() || !bus.start(folder.path()))
            return QStringLiteral("the private session bus did not start");
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address.toUtf8());
        desktop = std::make_unique<Desktop>(bus.address);
        if (!desktop->isReady())
            return QStringLiteral("the recording notification service is not on the bus");
        return {};
    }
};

Session *g_session = nullptr;

// The two clients of one server and the notifier they share.
struct Rig
{
    QWebSocketServer server{QStringLiteral("push"), QWebSocketServer::NonSecureMode};
    std::vector<QWebSocket *> peers; // the server's ends, in the order the clients connected
    PushChannel channel;
    PushPath path;
    QWebSocket bare;
    DbusNotifier notifier;
    int notifyFailures = 0;
    QString error;

    bool open()
    {
        notifier.setFailureHandler([this](const Notification &) { ++notifyFailures; });
        if (!server.listen(QHostAddress::LocalHost, 0))
            return fail("the WebSocket server does not listen");
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] {
            while (QWebSocket *peer = server.nextPendingConnection())
                peers.push_back(peer);
        });
        const QUrl url(QStringLiteral("ws://127.0.0.1:%1/").arg(server.serverPort()));

        path.connect(channel, notifier);
        channel.start(url);
        if (!waitForPeers([this] { return peers.size() == 1 && channel.isConnected(); }))
            return fail("the push channel did not connect");
        QObject::connect(&bare, &QWebSocket::textMessageReceived, &bare,
                         [this](const QString &) { notifier.notify(bareNotification); });
        bare.open(url);
        if (!waitForPeers([this] {
                return peers.size() == 2 && bare.state() == QAbstractSocket::ConnectedState;
            }))
            return fail("the bare socket did not connect");
        return true;
    }

    // Runs the event loop until `done`, checked whenever a connection's state changes; false
    // when the watchdog gives up first.
    bool waitForPeers(const std::function<bool()> &done)
    {
        QEventLoop loop;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, &loop, &QEventLoop::quit);
        const auto check = [&loop, &done] {
            if (done())
                loop.quit();
        };
        QObject::connect(&server, &QWebSocketServer::newConnection, &loop, check,
                         Qt::QueuedConnection);
        QObject::connect(&channel, &PushChannel::connectedChanged, &loop, check,
                         Qt::QueuedConnection);
        QObject::connect(&bare, &QWebSocket::connected, &loop, check, Qt::QueuedConnection);
        if (done())
            return true;
        watchdog.start(kWatchdogMs);
        loop.exec();
        return done();
    }

    bool fail(const char *why)
    {
        error = QString::fromUtf8(why);
        return false;
    }

    // Sends `frame` to client `index` (0 the push channel, 1 the bare socket) and returns the
    // microseconds until the recorder has the Notify call; nothing when it does not come.
    std::optional<double> time(int index, const QString &frame)
    {
        Recorder &recorder = g_session->desktop->recorder();
        const int before = recorder.calls();
        const SteadyClock::time_point start = SteadyClock::now();
        peers[std::size_t(index)]->sendTextMessage(frame);
        if (!waitUntil(recorder, [&recorder, before] { return recorder.calls() > before; }))
            return std::nullopt;
        const Recorder::Call call = recorder.call(before);
        lastSummary = call.summary;
        return std::chrono::duration<double, std::micro>(call.at - start).count();
    }

    Notification bareNotification;
    QString lastSummary;
};

double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, std::size_t(q * double(values.size())));
    return values[at];
}

void pushFrameToNotification(benchmark::State &state)
{
    Rig rig;
    if (!rig.open()) {
        state.SkipWithError(rig.error.toUtf8().constData());
        return;
    }
    // Made before the run, so that every frame's origin is now for pushRelevance.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::vector<QString> frames;
    std::vector<Notification> notifications;
    for (int i = 0; i < kWarmUpFrames + kFrames; ++i) {
        frames.push_back(createFrame(i, now));
        const PushReading reading = readPushFrame(frames.back().toUtf8());
        if (!reading.event) {
            state.SkipWithError("a frame of the run does not read");
            return;
        }
        notifications.push_back(notificationOf(*reading.event));
    }

    std::vector<double> push;
    std::vector<double> bare;
    int frame = 0;
    const auto measure = [&](bool pushFirst) -> bool {
        const QString &text = frames[std::size_t(frame)];
        rig.bareNotification = notifications[std::size_t(frame)];
        rig.path.renew(now);
        std::optional<double> pushTime;
        std::optional<double> bareTime;
        QString pushSummary;
        for (const bool pushTurn : {pushFirst, !pushFirst}) {
            if (pushTurn) {
                pushTime = rig.time(0, text);
                pushSummary = rig.lastSummary;
            } else {
                bareTime = rig.time(1, text);
            }
        }
        ++frame;
        if (!pushTime || !bareTime)
            return false;
        // The push path must have told this frame's own event.
        if (pushSummary != rig.bareNotification.summary)
            return false;
        if (frame > kWarmUpFrames) {
            push.push_back(*pushTime);
            bare.push_back(*bareTime);
        }
        return true;
    };
    for (int i = 0; i < kWarmUpFrames; ++i) {
        if (!measure(i % 2 == 0)) {
            state.SkipWithError("a frame of the warm-up was not notified as sent");
            return;
        }
    }
    for (auto _ : state) {
        if (!measure(frame % 2 == 0)) {
            state.SkipWithError("a frame was not notified as sent, or not at all");
            return;
        }
        state.SetIterationTime(push.back() / 1e6);
    }
    if (rig.path.asks != frame || rig.notifyFailures || rig.channel.skippedFrames()) {
        state.SkipWithError("frames were skipped or notifications failed");
        return;
    }
    const double pushMedian = quantile(push, 0.5);
    const double bareMedian = quantile(bare, 0.5);
    const double pushP95 = quantile(push, 0.95);
    const double bareP95 = quantile(bare, 0.95);
    state.counters["push_median_us"] = pushMedian;
    state.counters["push_p95_us"] = pushP95;
    state.counters["bare_median_us"] = bareMedian;
    state.counters["bare_p95_us"] = bareP95;
    state.counters["ratio_median"] = pushMedian / bareMedian;
    state.counters["ratio_p95"] = pushP95 / bareP95;
}

} // namespace

BENCHMARK(pushFrameToNotification)
    ->Iterations(kFrames)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Session session;
    const QString error = session.open();
    if (!error.isEmpty()) {
        std::fprintf(stderr, "bench_push: %s\n", qPrintable(error));
        return 1;
    }
    g_session = &session;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "bench_push.moc"
