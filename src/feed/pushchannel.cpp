#include "feed/pushchannel.h"

#include "common/clock.h"
#include "feed/feedlog.h"

#include <QRandomGenerator>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <cmath>

double pushRetryDelay(int retries, double random)
{
    const double base =
        std::min(kPushRetryMax, kPushRetryMin * std::ldexp(1.0, std::clamp(retries, 0, 30)));
    return base * (0.8 + 0.4 * std::clamp(random, 0.0, 1.0));
}

PushChannel::PushChannel(QObject *parent)
    : QObject(parent), m_timer(new QTimer(this)),
      m_random([] { return QRandomGenerator::global()->generateDouble(); })
{
    m_timer->setObjectName(QStringLiteral("pushTick"));
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &PushChannel::tick);
}

PushChannel::~PushChannel()
{
    release();
}

void PushChannel::setRandomSource(std::function<double()> source)
{
    m_random = std::move(source);
}

void PushChannel::start(const QUrl &address)
{
    stop();
    const QString scheme = address.scheme();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("ws") && scheme != QLatin1String("wss"))) {
        if (!address.isEmpty())
            qCInfo(lcFeed) << "push channel off: no WebSocket address:" << address.toString();
        return;
    }
    m_address = address;
    m_retries = 0;
    m_since = Clock::nowUtc();
    m_timer->start();
    open();
}

void PushChannel::stop()
{
    const bool wasConnected = m_connected;
    release();
    m_timer->stop();
    m_address = QUrl();
    m_connected = false;
    m_inOutage = false;
    m_since = m_nextTry = m_opening = QDateTime();
    if (wasConnected)
        emit connectedChanged(false, Clock::nowUtc());
}

void PushChannel::tick()
{
    if (!isStarted())
        return;
    const QDateTime now = Clock::nowUtc();
    if (m_connected) {
        if (m_since.secsTo(now) >= kPushStableAfter)
            m_retries = 0;
        if (m_lastHeard.secsTo(now) >= kPushSilenceLimit) {
            qCInfo(lcFeed) << "push channel silent since" << m_lastHeard << "- dropped";
            onGone();
            return;
        }
        if (m_lastPing.secsTo(now) >= kPushPingInterval) {
            m_lastPing = now;
            m_socket->ping();
        }
    } else if (m_socket) {
        if (m_opening.secsTo(now) >= kPushOpenTimeout) {
            qCInfo(lcFeed) << "push channel: opening" << m_address.toString() << "took too long";
            onGone();
        }
    } else if (m_nextTry.isValid() && now >= m_nextTry) {
        open();
    }
}

void PushChannel::open()
{
    release();
    m_nextTry = QDateTime();
    m_opening = Clock::nowUtc();
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // The socket refuses a larger frame or message itself, before reading it whole.
    m_socket->setMaxAllowedIncomingFrameSize(kMaxPushFrameBytes);
    m_socket->setMaxAllowedIncomingMessageSize(kMaxPushFrameBytes);
    connect(m_socket, &QWebSocket::connected, this, &PushChannel::onConnected);
    connect(m_socket, &QWebSocket::disconnected, this, &PushChannel::onGone);
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            &PushChannel::onGone);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &PushChannel::onTextMessage);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, &PushChannel::onBinaryMessage);
    connect(m_socket, &QWebSocket::pong, this, [this] { m_lastHeard = Clock::nowUtc(); });
    qCDebug(lcFeed) << "push channel: opening" << m_address.toString();
    m_socket->open(m_address);
}

void PushChannel::onConnected()
{
    const QDateTime now = Clock::nowUtc();
    const QDateTime outageSince = m_since;
    m_connected = true;
    m_opening = QDateTime();
    m_since = m_lastHeard = m_lastPing = now;
    qCInfo(lcFeed) << "push channel connected to" << m_address.toString();
    emit connectedChanged(true, now);
    if (m_inOutage && m_connected) {
        m_inOutage = false;
        emit back(outageSince);
    }
}

void PushChannel::onTextMessage(const QString &message)
{
    m_lastHeard = Clock::nowUtc();
    const PushReading reading = readPushFrame(message.toUtf8());
    if (reading.skip != PushSkip::None)
        skip(reading);
    else
        emit frameRead(reading);
}

void PushChannel::onBinaryMessage()
{
    m_lastHeard = Clock::nowUtc();
    PushReading reading;
    reading.skip = PushSkip::NotText;
    reading.why = QStringLiteral("binary frame");
    skip(reading);
}

void PushChannel::skip(const PushReading &reading)
{
    ++m_skippedFrames;
    qCDebug(lcFeed) << "push frame skipped:" << reading.why;
    emit frameRead(reading);
}

// Reached from the socket's error and its disconnection, whichever comes first (a refused
// opening gives an error and no disconnection), and from a tick that gives the connection up.
// The socket is let go at once, so a second signal of the same end never arrives.
void PushChannel::onGone()
{
    if (!m_socket)
        return;
    const QDateTime now = Clock::nowUtc();
    const bool oversize = m_socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData;
    if (m_connected)
        qCInfo(lcFeed) << "push channel: connection lost:" << m_socket->closeCode()
                       << m_socket->closeReason() << m_socket->errorString();
    else
        qCDebug(lcFeed) << "push channel: opening failed:" << m_socket->errorString();
    release();

    if (oversize) {
        ++m_oversizeFrames;
        PushReading reading;
        reading.skip = PushSkip::TooLarge;
        reading.why = QStringLiteral("frame over %1 bytes refused").arg(kMaxPushFrameBytes);
        skip(reading);
        if (!isStarted())
            return;
    }
    if (m_connected) {
        if (m_since.secsTo(now) >= kPushStableAfter)
            m_retries = 0;
        m_connected = false;
        m_since = now;
        emit connectedChanged(false, now);
        if (!isStarted() || m_socket)
            return;
    }
    if (!m_inOutage) {
        m_inOutage = true;
        emit lost(m_since);
        if (!isStarted() || m_socket)
            return;
    }
    const double delay = pushRetryDelay(m_retries, m_random());
    m_retries = std::min(m_retries + 1, 30);
    m_nextTry = now.addMSecs(qint64(std::llround(delay * 1000)));
    emit retryScheduled(delay);
}

void PushChannel::release()
{
    if (!m_socket)
        return;
    QWebSocket *socket = m_socket;
    m_socket = nullptr;
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
}
