#include "unisock/unisock.h"

#include "unisock/codec/linecutter.h"
#include "unisock/codec/netvalue.h"
#include "unisock/ipv4address_p.h"
#include "unisock/sendqueue_p.h"
#include "unisock/socketerrors_p.h"
#include "unisock/socketnotificationreceiver_p.h"
#include "unisock/threadtable_p.h"
#include "unisock/unisockdispatcher_p.h"
#include "unisock/unisockdisplay_p.h"
#include "unisock/unisockerror.h"
#include "unisock/unisocklistener.h"

#include <QHash>
#include <QVariant>

#include <algorithm>
#include <atomic>

using Role = UniSockDispatcher::Role;
using Receiver = SocketNotificationReceiver;

namespace {

// The live objects of this thread by identity: how `Accept` finds the listening object.
thread_local ThreadTable<int, UniSock *> t_liveObjects;
std::atomic<int> s_lastIdentity{0};

int newIdentity()
{
    int identity;
    do {
        identity = ++s_lastIdentity;
        if (identity <= 0) {
            s_lastIdentity = 0;
            identity = 0;
        }
    } while (identity == 0 || t_liveObjects.contains(identity));
    return identity;
}

// Sets a flag for the time of a call. Unlike QScopedValueRollback it leaves the flag alone when
// an event handler deleted the object meanwhile.
class FlagScope
{
public:
    FlagScope(bool &flag, std::shared_ptr<bool> alive)
        : m_flag(flag), m_alive(std::move(alive)), m_previous(flag)
    {
        flag = true;
    }
    ~FlagScope()
    {
        if (*m_alive)
            m_flag = m_previous;
    }
    FlagScope(const FlagScope &) = delete;
    FlagScope &operator=(const FlagScope &) = delete;

private:
    bool &m_flag;
    std::shared_ptr<bool> m_alive;
    bool m_previous;
};

// The largest payload of one IPv4 datagram: the buffer size of a datagram socket.
constexpr int kMaxDatagram = 65507;
// What a read asks for when the socket did not tell its buffer size.
constexpr int kDefaultChunk = 8192;
// What a TCP object queues during one turn of the event loop goes out in one write when the turn
// is over; a queue that reaches this size goes out at once. Four blocks of 64 KiB, a file's usual
// pieces, then go in one system call, which wakes the reader once instead of four times, and the
// queue stays small.
constexpr qsizetype kSendAtOnceSize = 256 * 1024;
// The most pieces of the send queue one write takes.
constexpr int kPiecesPerWrite = 64;
// How long a listening object waits before it tries again to accept a connection that it could
// not accept for want of descriptors or memory. The connection waits meanwhile; trying again at
// once would fail again at once, as often as the event loop turns.
constexpr int kAcceptRetryMs = 100;

} // namespace

class UniSock::NotificationReceiver final : public SocketNotificationReceiver
{
public:
    explicit NotificationReceiver(UniSock &object) : m_object(object) {}

    void socketNotification(int fd, int code, int error) override
    {
        m_object.WndProc(fd, code, error);
    }
    void lookupFinished(int id, int error, quint32 address) override
    {
        m_object.lookupReply(id, error, address);
    }

private:
    UniSock &m_object;
};

UniSock::UniSock()
    : m_alive(std::make_shared<bool>(true)),
      m_receiver(std::make_unique<NotificationReceiver>(*this)),
      m_dispatcher(new UniSockDispatcher(m_receiver.get())), m_identity(newIdentity()),
      m_ready(UniSockDispatcher::isAvailable()), m_sendQueue(std::make_unique<SendQueue>())
{
    t_liveObjects.insert(m_identity, this);
}

UniSock::~UniSock()
{
    // Whoever listens may be half gone already: destruction raises no events.
    m_listener = nullptr;
    *m_alive = false;
    t_liveObjects.remove(m_identity);
    cancelLookup();
    closeHeldSockets();
    m_dispatcher->detachReceiver();
    if (m_dispatcher->isDelivering())
        m_dispatcher->deleteLater(); // deleted inside one of its own notifications
    else
        delete m_dispatcher;
}

QString UniSock::Private_GetErrorDescription(int number)
{
    return socketErrorDescription(number);
}

template <typename Fn> bool UniSock::raise(Fn &&fn)
{
    const auto alive = m_alive;
    if (m_listener)
        fn(*m_listener);
    return *alive;
}

void UniSock::raiseError(int number, const QString &member)
{
    throw UniSockError(number, QStringLiteral("UniSock.") + member,
                       Private_GetErrorDescription(number));
}

// The one writer of the state and the one way a failure reaches the caller asynchronously.
// Answers false when a handler deleted this object.
bool UniSock::Private_SetState(SocketState state, const QString &source, int number,
                               const QString &description)
{
    if (state != ErrorReported)
        m_state = state;
    if (!raise([state](UniSockListener &l) { l.StatusChange(state); }))
        return false;
    if (number == 0)
        return true;
    QString text = description.isEmpty() ? Private_GetErrorDescription(number) : description;
    const QString fullSource =
        source.isEmpty() ? QStringLiteral("UniSock") : QStringLiteral("UniSock.") + source;
    bool cancelDisplay = true;
    const bool alive = raise([&](UniSockListener &l) {
        l.Error(static_cast<qint16>(number), text, 0, fullSource, QString(), 0, cancelDisplay);
    });
    if (!cancelDisplay)
        showSocketError(text, fullSource);
    return alive;
}

// Methods

bool UniSock::Accept(int requestId)
{
    if (m_state != Closed || requestId == 0)
        raiseError(MisuseError::InvalidInState, QStringLiteral("Accept"));
    UniSock *const listener = t_liveObjects.value(requestId);
    if (!listener)
        raiseError(MisuseError::InvalidArgument, QStringLiteral("Accept"));
    // Outside its ConnectionRequest event a listener holds nothing to take.
    if (listener->m_requestSocket == -1)
        raiseError(MisuseError::InvalidInState, QStringLiteral("Accept"));

    const auto alive = m_alive;
    // A socket made for a bind or connect that failed is still held in state 0.
    if (m_socket != -1) {
        m_dispatcher->closeSocket(m_socket);
        m_socket = -1;
    }
    int socket = -1;
    quint32 address = 0;
    int port = 0;
    QByteArray early;
    if (listener != this) {
        listener->DetachRequest(m_dispatcher, socket, address, port, early);
    } else {
        socket = m_requestSocket;
        address = m_requestAddress;
        port = m_requestPort;
        early = m_requestData;
    }
    m_socket = socket;
    m_receiveBuffer = early;
    m_lineSearched = 0;
    m_protocol = 0;
    UniSockDispatcher::receiveBufferSize(socket, m_receiveBufferSize);

    if (const int error = m_dispatcher->watch(socket, Role::Stream)) {
        if (!Private_SetState(ErrorReported, QStringLiteral("Accept"), error))
            return true;
    }
    quint32 localAddress = 0;
    int localPort = 0;
    if (const int error = UniSockDispatcher::localAddress(socket, localAddress, localPort)) {
        if (!Private_SetState(ErrorReported, QStringLiteral("Accept"), error))
            return true;
    } else {
        m_localAddressText = Ipv4Address::dotted(localAddress);
        m_boundPort = localPort;
    }
    // Only an object that takes its own request still holds it here, so only then is the
    // peer's name looked up; otherwise RemoteHost stays empty and RemoteHostIP tells the peer.
    const QString requestHost = RequestHost();
    if (!*alive)
        return true;
    m_remoteHost = requestHost;
    m_remoteAddress = address;
    m_remotePort = port;
    if (listener == this) {
        m_requestSocket = -1;
        m_requestData.clear();
    }

    if (!Private_SetState(Connected) || m_state != Connected || m_socket != socket)
        return true;
    if (!raise([](UniSockListener &l) { l.Connect(); }))
        return true;
    if (m_state == Connected && m_socket == socket && !m_receiveBuffer.isEmpty())
        readNotification(m_receiveBuffer.size());
    return true;
}

bool UniSock::Bind(int localPort, const QString &localIp)
{
    if (!m_ready)
        return false;
    if (m_socket == -1 && !makeSocket(QStringLiteral("Bind")))
        return false;
    return Private_Bind(localPort, localIp);
}

int UniSock::BytesReceived() const
{
    if (m_protocol == 0)
        return m_receiveBuffer.size();
    int count = 0;
    if (m_socket == -1 || UniSockDispatcher::bytesAvailable(m_socket, count) != 0)
        return 0;
    return count;
}

bool UniSock::CloseSocket()
{
    // A handler of this close's own StatusChange(8) calling again finds nothing more to close.
    if (m_state == Closed || m_closing)
        return false;
    const FlagScope closing(m_closing, m_alive);
    if (!Private_SetState(ClosingSocket))
        return false;

    cancelLookup();
    bool closed = false;
    if (m_socket != -1) {
        const int error = m_dispatcher->closeSocket(m_socket);
        m_socket = -1;
        closed = error == 0;
        if (error != 0 && !Private_SetState(ErrorReported, QStringLiteral("CloseSocket"), error))
            return false;
    }
    m_receiveBuffer.clear();
    m_lineSearched = 0;
    m_sendQueue->clear();
    m_awaitingWrite = false;
    m_writeRequested = false;
    m_datagrams.clear();
    m_lfOfLastCr.clear();
    m_closeWhenSent = false;
    m_acceptHeld = false;
    m_localAddressText.clear();
    m_localPort = 0;
    m_boundPort = 0;
    sweepHandOver();
    m_socket = -1;
    if (!Private_SetState(Closed))
        return false;
    return closed;
}

bool UniSock::Connect(const QString &remoteHost, int remotePort)
{
    if (!m_ready) {
        Private_SetState(ErrorReported, QStringLiteral("Connect"));
        return false;
    }
    // A live connection stays as it is, with its peer: the system would take a second connect
    // for the news that the first one has completed.
    if (m_protocol == 0 && m_state == Connected) {
        Private_SetState(ErrorReported, QStringLiteral("Connect"), SocketError::AlreadyConnected);
        return false;
    }
    if (!remoteHost.isEmpty())
        m_remoteHost = remoteHost;
    if (remotePort >= 1 && remotePort <= 65535)
        m_remotePort = remotePort;
    if (m_remoteHost.isEmpty()) {
        Private_SetState(ErrorReported, QStringLiteral("Connect"));
        return false;
    }
    if (m_socket == -1 && !makeSocket(QStringLiteral("Connect")))
        return false;
    if (m_protocol != 0)
        return Private_Bind(0, QString());
    // One connect at a time: a lookup still running for an earlier one is dropped.
    cancelLookup();
    quint32 address = 0;
    if (Ipv4Address::parseDotted(m_remoteHost, address))
        return ConnectIP(address);
    const int id = m_dispatcher->startLookup(m_remoteHost);
    if (id < 0) {
        Private_SetState(ErrorReported);
        return false;
    }
    m_lookupId = id;
    Private_SetState(ResolvingHost);
    return true;
}

bool UniSock::GetData(QVariant &data, int *varType, int maxLen)
{
    return takeData(data, varType, maxLen);
}

bool UniSock::Listen()
{
    if (m_state != Closed && m_state != Open)
        raiseError(MisuseError::InvalidInState, QStringLiteral("Listen"));
    if (!Bind())
        return false;
    if (const int error = m_dispatcher->listenSocket(m_socket))
        raiseError(error, QStringLiteral("Listen"));
    return true;
}

bool UniSock::PeekData(QVariant &data, int *varType, int maxLen)
{
    const FlagScope peeking(m_peeking, m_alive);
    return takeData(data, varType, maxLen);
}

bool UniSock::SendData(const QVariant &data)
{
    if (m_protocol == 0) {
        if (m_state != Connected)
            raiseError(MisuseError::WrongProtocolOrState, QStringLiteral("SendData"));
    } else if (m_state != Open) {
        const auto alive = m_alive;
        if (!Connect(QString(), 0) || !*alive)
            return false;
    }
    const std::optional<QByteArray> bytes = netValueToBytes(data, m_lineSeparator);
    // The one raised error whose source does not name the class.
    if (!bytes)
        throw UniSockError(MisuseError::UnsupportedType, QStringLiteral("SendData"),
                           Private_GetErrorDescription(MisuseError::UnsupportedType));
    if (bytes->isEmpty())
        return false;
    queueAndSend(*bytes);
    return true;
}

bool UniSock::SendText(const QString &text, int textFormat)
{
    // Kept, the bytes would go to whichever peer a later Connect reaches.
    if (m_protocol == 0 && m_socket == -1) {
        Private_SetState(ErrorReported, QStringLiteral("Private_Message"), SocketError::NotASocket);
        return false;
    }
    if (m_protocol != 0) {
        const QByteArray bytes = textToSendBytes(text, textFormat, m_lineSeparator);
        if (bytes.isEmpty())
            return false;
        queueAndSend(bytes);
        return true;
    }
    // Encoded straight onto the end of the queue: a short line costs no array of its own.
    const qsizetype added = m_sendQueue->appendInPlace([&](QByteArray &piece) {
        appendTextToSendBytes(piece, text, textFormat, m_lineSeparator);
    });
    if (added == 0)
        return false;
    startSending();
    return true;
}

// Properties

int UniSock::LineChange() const
{
    if (m_lineSeparator.size() == 2)
        return 1;
    if (m_lineSeparator == QLatin1String("\n"))
        return 2;
    if (m_lineSeparator == QLatin1String("\r"))
        return 3;
    return 0;
}

void UniSock::setLineChange(int newValue)
{
    switch (newValue) {
    case 0:
        m_lineSeparator = QString(QChar(0));
        break;
    case 1:
        m_lineSeparator = QStringLiteral("\r\n");
        break;
    case 2:
        m_lineSeparator = QStringLiteral("\n");
        break;
    case 3:
        m_lineSeparator = QStringLiteral("\r");
        break;
    default:
        raiseError(MisuseError::InvalidArgument, QStringLiteral("LineChange"));
    }
}

QString UniSock::LocalHostname()
{
    return Private_LocalHostName();
}

QString UniSock::LocalIP()
{
    if (m_state == Open && m_localAddressText != Ipv4Address::dotted(Ipv4Address::kAny))
        return m_localAddressText;
    // Bound to every interface: the address others reach this computer at, when it has one.
    quint32 address = 0;
    if (m_state == Open && UniSockDispatcher::firstNetworkAddress(address))
        return Ipv4Address::dotted(address);
    return Ipv4Address::dotted(Private_LocalIP(QString()));
}

int UniSock::LocalPort() const
{
    return m_boundPort != 0 ? m_boundPort : m_localPort;
}

void UniSock::setLocalPort(int newValue)
{
    if (m_state != Closed)
        raiseError(MisuseError::InvalidInState, QStringLiteral("LocalPort"));
    if (newValue < 0 || newValue > 65535)
        raiseError(MisuseError::InvalidArgument, QStringLiteral("LocalPort"));
    m_localPort = newValue;
}

void UniSock::setSendQueueLimit(int newValue)
{
    if (newValue < 0)
        raiseError(MisuseError::InvalidArgument, QStringLiteral("SendQueueLimit"));
    m_sendQueueLimit = newValue;
    pauseReadingWhileQueueFull();
}

void UniSock::setProtocol(int newValue)
{
    if (m_state != Closed)
        raiseError(MisuseError::InvalidInState, QStringLiteral("Protocol"));
    m_protocol = newValue;
}

void UniSock::setRemoteHost(const QString &newValue)
{
    if (m_protocol == 0 && m_state != Closed)
        raiseError(MisuseError::InvalidInState, QStringLiteral("RemoteHost"));
    m_remoteHost = newValue;
}

QString UniSock::RemoteHostIP() const
{
    return Ipv4Address::dotted(m_remoteAddress);
}

void UniSock::setRemotePort(int newValue)
{
    if (m_protocol == 0 && m_state != Closed)
        raiseError(MisuseError::InvalidInState, QStringLiteral("RemotePort"));
    if (newValue < 0 || newValue > 65535)
        raiseError(MisuseError::InvalidArgument, QStringLiteral("RemotePort"));
    m_remotePort = newValue;
}

QString UniSock::RequestHost()
{
    if (m_requestSocket == -1)
        return QString();
    QString name;
    if (const int error = UniSockDispatcher::lookupNameNow(m_requestAddress, m_requestPort, name)) {
        Private_SetState(ErrorReported, QStringLiteral("RequestHost"), error);
        return QString();
    }
    return name;
}

QString UniSock::RequestIP() const
{
    return m_requestSocket == -1 ? QString() : Ipv4Address::dotted(m_requestAddress);
}

int UniSock::RequestPort() const
{
    return m_requestSocket == -1 ? 0 : m_requestPort;
}

// Notifications

// Routes one notification for `socket`: the object's own socket, the incoming connection it
// holds during ConnectionRequest, or a socket it handed over, whose late notifications go on to
// the object that took it.
void UniSock::WndProc(int socket, int code, int error)
{
    if (socket == m_socket) {
        if (error == 0)
            Private_Message(code);
        else
            Private_SetState(ErrorReported, QStringLiteral("WndProc"), error);
        return;
    }
    if (socket == m_requestSocket) {
        if (error != 0) {
            Private_SetState(ErrorReported, QStringLiteral("WndProc"), error);
        } else if (code == Receiver::ReadCode) {
            // Bytes the peer sends before the connection is taken over travel with it.
            // The end of the stream and failures come as the close notification.
            QByteArray chunk(m_receiveBufferSize > 0 ? m_receiveBufferSize : kDefaultChunk,
                             Qt::Uninitialized);
            int readError = 0;
            const qint64 n = m_dispatcher->receive(socket, chunk.data(), chunk.size(), readError);
            if (n > 0)
                m_requestData.append(chunk.constData(), n);
        } else if (code == Receiver::CloseCode) {
            m_handOver.remove(socket);
        }
        return;
    }
    const QPointer<UniSockDispatcher> target = m_handOver.value(socket);
    if (target && target != m_dispatcher)
        m_dispatcher->forward(target, socket, code, error);
    if (code == Receiver::CloseCode)
        m_handOver.remove(socket);
}

// The end of the lookup that Connect started for a host name. A reply for a lookup that was
// dropped meanwhile (by a new Connect or by CloseSocket) is ignored.
void UniSock::lookupReply(int id, int error, quint32 address)
{
    if (id != m_lookupId)
        return;
    m_lookupId = -1;
    if (error != 0) {
        Private_SetState(ErrorReported, QStringLiteral("Connect"), error);
        return;
    }
    const int socket = m_socket;
    if (!Private_SetState(HostResolved))
        return;
    // The handler may have closed the object or started another connect.
    if (m_state != HostResolved || m_socket != socket || m_lookupId != -1)
        return;
    try {
        ConnectIP(address);
    } catch (const UniSockError &e) {
        // Raised to a caller of Connect; here nobody called, so it is reported.
        Private_SetState(ErrorReported, QStringLiteral("ConnectIP"), e.number());
    }
}

void UniSock::Private_Message(int code)
{
    switch (code) {
    case Receiver::ReadCode:
        readNotification(0);
        break;
    case Receiver::WriteCode:
        m_awaitingWrite = false;
        m_writeRequested = false;
        writeNotification();
        break;
    case Receiver::AcceptCode:
        acceptNotification();
        break;
    case Receiver::ConnectCode:
        connectNotification();
        break;
    case Receiver::CloseCode:
        if (raise([](UniSockListener &l) { l.Closing(); }))
            closeWhenSent();
        break;
    default:
        break;
    }
}

// The peer has ended its side of the stream. It may still read: what is queued for it, and what
// the Closing handler queued, goes out before the socket closes.
void UniSock::closeWhenSent()
{
    if (m_state == Closed || m_socket == -1)
        return;
    if (m_protocol == 0 && !m_sendQueue->isEmpty()) {
        m_closeWhenSent = true;
        writeNotification();
        return;
    }
    CloseSocket();
}

void UniSock::acceptNotification()
{
    int socket = -1;
    quint32 address = 0;
    int port = 0;
    const int error = UniSockDispatcher::acceptConnection(m_socket, socket, address, port);
    if (error == 0) {
        m_acceptHeld = false;
        m_requestSocket = socket;
        m_requestAddress = address;
        m_requestPort = port;
        // Watched here until taken over, so that early bytes are kept.
        m_dispatcher->watch(socket, Role::Stream);
        const auto alive = m_alive;
        try {
            raise([this](UniSockListener &l) { l.ConnectionRequest(m_identity); });
        } catch (...) {
            // The handler failed: the connection it did not take must not stay open.
            if (*alive && m_requestSocket != -1) {
                m_dispatcher->closeSocket(m_requestSocket);
                m_requestSocket = -1;
                m_requestData.clear();
            }
            throw;
        }
        if (!*alive)
            return;
    } else if (error == SocketError::TooManyOpenFiles || error == SocketError::NoBufferSpace) {
        // The connection stays in the system's queue, so the listening socket stays ready: asked
        // again at once, accept would fail again at once, for as long as the shortage lasts.
        // Accepting pauses for a moment instead, and only the first failure is reported; the
        // next accept that succeeds ends the shortage.
        m_dispatcher->holdReading(m_socket, kAcceptRetryMs);
        if (!m_acceptHeld) {
            m_acceptHeld = true;
            if (!Private_SetState(ErrorReported, QStringLiteral("Private_Message"), error))
                return;
        }
    } else if (error != SocketError::WouldBlock) {
        // Nothing is reported for a would-block: the connection went away before it was accepted.
        if (!Private_SetState(ErrorReported, QStringLiteral("Private_Message"), error))
            return;
    }
    m_requestAddress = 0;
    m_requestPort = 0;
    m_requestData.clear();
    if (m_requestSocket != -1) {
        // Nobody took it during the event.
        const int closeError = m_dispatcher->closeSocket(m_requestSocket);
        m_requestSocket = -1;
        if (closeError != 0)
            Private_SetState(ErrorReported, QStringLiteral("Private_Message"), closeError);
    }
}

void UniSock::connectNotification()
{
    quint32 address = 0;
    int port = 0;
    if (const int error = UniSockDispatcher::peerAddress(m_socket, address, port)) {
        Private_SetState(ErrorReported, QStringLiteral("Private_Message"), error);
        return;
    }
    m_remotePort = port;
    m_remoteAddress = address;
    const int socket = m_socket;
    if (!Private_SetState(Connected) || m_state != Connected || m_socket != socket)
        return;
    raise([](UniSockListener &l) { l.Connect(); });
}

// `alreadyBuffered` counts bytes that came with an accepted connection and are announced
// together with what this read adds.
void UniSock::readNotification(int alreadyBuffered)
{
    if (m_protocol != 0) {
        int count = 0;
        if (UniSockDispatcher::bytesAvailable(m_socket, count) != 0)
            count = 0;
        const int taken = m_datagramsTaken;
        const int socket = m_socket;
        if (count != 0 && !raise([count](UniSockListener &l) { l.DataArrival(count); }))
            return;
        // A datagram the handler left unread is dropped, so that the next one is announced;
        // datagrams that came in after the handler read stay.
        if (m_socket == socket && m_datagramsTaken == taken)
            UniSockDispatcher::dropDatagram(socket);
        return;
    }

    // The buffer grows by twice a read at least, so that small arrivals do not reallocate it
    // each time, and by doubling once it is larger, so that a long line is not copied again at
    // every step.
    const int chunk = m_receiveBufferSize > 0 ? m_receiveBufferSize : kDefaultChunk;
    const int used = m_receiveBuffer.size();
    if (m_receiveBuffer.capacity() - used < chunk)
        m_receiveBuffer.reserve(used + std::max<qsizetype>(2 * chunk, used));
    m_receiveBuffer.resize(used + chunk);
    int error = 0;
    // Nothing read (would block, or the end of the stream, whose close notification follows):
    // only what was already buffered is announced.
    const qint64 n = std::max<qint64>(
        m_dispatcher->receive(m_socket, m_receiveBuffer.data() + used, chunk, error), 0);
    m_receiveBuffer.resize(used + n);
    const int arrived = alreadyBuffered + static_cast<int>(n);
    if (arrived == 0)
        return;
    if (m_mode == 0)
        raise([arrived](UniSockListener &l) { l.DataArrival(arrived); });
    else
        cutLines();
}

// Text mode: every complete line in the buffer raises TextArrival (see cutReceivedLines for how
// lines are found and decoded; the format is found once for the arrival, the lines one by one); the
// unfinished rest stays for the next arrival, and the next cut looks only at what arrives after it,
// for as long as no line end has come. Each line leaves the buffer just before it is raised, so a
// handler that looks at the buffer finds the lines still to come, and one that throws does not have
// its line raised again by the next arrival. Taking a line off the front of a buffer that nothing
// else shares moves no bytes, so an arrival of many short lines costs no more than one of a few
// long ones. A handler that closes the object ends the delivery: its buffer is gone. So does one
// that switches to raw bytes: the bytes after its line are announced as they would have been in
// that mode, with one DataArrival.
void UniSock::cutLines()
{
    // The LF of a CR LF whose CR ended the previous arrival.
    if (!m_lfOfLastCr.isEmpty()) {
        if (m_receiveBuffer.startsWith(m_lfOfLastCr))
            m_receiveBuffer.remove(0, m_lfOfLastCr.size());
        m_lfOfLastCr.clear();
    }
    const std::optional<LineFormat> format = receivedLineFormat(m_receiveBuffer, m_lineSearched);
    if (!format) {
        m_lineSearched = m_receiveBuffer.size();
        return;
    }
    m_lineSearched = 0;
    m_lfOfLastCr = lfOfLastCr(m_receiveBuffer, *format);
    const int socket = m_socket;
    // Held once for all the lines of the arrival rather than by each raise: taking a share of it
    // is an atomic operation, as costly as the rest of a short line's way.
    const auto alive = m_alive;
    // Each line is decoded just before it is raised, into the same text as the line before
    // unless a handler kept that one: a short line then takes no memory of its own, where lines
    // made all at once would take and give back thousands of blocks.
    QString text;
    while (const std::optional<LineBounds> line = firstLineBounds(m_receiveBuffer, *format)) {
        const bool ansi =
            decodeReceivedLine(QByteArrayView(m_receiveBuffer).first(line->length), *format, text);
        m_receiveBuffer.remove(0, line->end);
        const qsizetype left = m_receiveBuffer.size();
        if (m_listener)
            m_listener->TextArrival(text, format->lineChange, ansi);
        if (!*alive)
            return;
        if (m_socket != socket)
            return;
        if (m_mode == 0 || m_receiveBuffer.size() != left) {
            m_lfOfLastCr.clear();
            m_lineSearched = 0;
            // The bytes after the line are announced as raw bytes. A handler that closed the
            // connection and opened another (under the same descriptor number, say) left an
            // empty buffer: nothing is announced then.
            if (m_mode == 0 && !m_receiveBuffer.isEmpty()) {
                const int bytes = m_receiveBuffer.size();
                raise([bytes](UniSockListener &l) { l.DataArrival(bytes); });
            }
            return;
        }
    }
}

void UniSock::writeNotification()
{
    if (m_protocol != 0) {
        sendDatagrams();
        return;
    }
    // A handler that queues more while this runs leaves it to the loop below.
    if (m_sendQueue->isEmpty() || m_sending)
        return;
    const auto alive = m_alive;
    {
        const FlagScope sending(m_sending, m_alive);
        sendQueue();
    }
    if (!*alive)
        return;
    pauseReadingWhileQueueFull();
    // After the peer's end of stream the socket closes once its queue has gone out (or failed).
    if (m_closeWhenSent && !m_sending && (m_sendQueue->isEmpty() || m_sendFailed))
        CloseSocket();
}

// One write of the whole queue, its pieces gathered in one system call: the kernel takes what it
// can. What a handler queues meanwhile goes out in the same pass.
void UniSock::sendQueue()
{
    const int socket = m_socket;
    m_sendFailed = false;

    while (!m_sendQueue->isEmpty() && m_socket == socket) {
        const qint64 pending = m_sendQueue->size();
        qint64 sent = 0;
        int error = 0;
        while (sent < pending) {
            QByteArrayView pieces[kPiecesPerWrite];
            const int count = m_sendQueue->front(pieces, kPiecesPerWrite);
            const qint64 n = m_dispatcher->send(socket, pieces, count, error);
            if (n < 0)
                break;
            // What went out is gone from the queue, whatever happens to the rest.
            m_sendQueue->drop(n);
            sent += n;
        }
        if (sent > 0)
            m_sendTurn = UniSockDispatcher::turn();
        if (sent < pending) {
            if (error != SocketError::WouldBlock) {
                m_sendFailed = true;
                Private_SetState(ErrorReported, QStringLiteral("Private_Message"), error);
                return;
            }
            // The next write notification goes on with the rest.
            m_awaitingWrite = true;
            const int remaining = static_cast<int>(m_sendQueue->size());
            raise([sent, remaining](UniSockListener &l) {
                l.SendProgress(static_cast<int>(sent), remaining);
            });
            return;
        }
        if (!raise([pending](UniSockListener &l) { l.SendProgress(static_cast<int>(pending), 0); }))
            return;
        if (!raise([](UniSockListener &l) { l.SendComplete(); }))
            return;
    }
}

// UDP: each queued send goes out as a datagram of its own, in order, to the remote host (a
// dotted address, or a name looked up here, synchronously) and port. A datagram the system
// refuses, or whose destination is not valid or cannot be found, is reported and dropped. One
// that would block waits, with those after it, for the write notification.
void UniSock::sendDatagrams()
{
    if (m_sending)
        return;
    const FlagScope sending(m_sending, m_alive);
    const int socket = m_socket;
    while (!m_datagrams.isEmpty() && m_socket == socket) {
        int error = 0;
        quint32 destination = 0;
        if (!Ipv4Address::parseDotted(m_remoteHost, destination))
            error = UniSockDispatcher::lookupHostNow(m_remoteHost, destination);
        // Checked here, as the system this class was made for does: Linux would send to this
        // machine for address 0 and answer "invalid argument" for port 0.
        if (error == 0 && (destination == 0 || m_remotePort < 1 || m_remotePort > 65535))
            error = SocketError::AddressNotAvailable;
        if (error == 0) {
            const QByteArray &datagram = m_datagrams.first();
            if (m_dispatcher->sendTo(socket, datagram.constData(), datagram.size(), destination,
                                     m_remotePort, error) >= 0) {
                m_datagrams.removeFirst();
                continue;
            }
            if (error == SocketError::WouldBlock)
                return;
        }
        m_datagrams.removeFirst();
        if (!Private_SetState(ErrorReported, QStringLiteral("Private_Message"), error))
            return;
    }
}

bool UniSock::takeData(QVariant &data, int *varType, int maxLen)
{
    qint32 type = NetTypeNone;
    if (data.isValid()) {
        type = netTypeCode(data);
        if (varType && type != NetTypeNone)
            *varType = type;
    } else if (varType) {
        type = *varType;
    }

    const bool stream = m_protocol == 0 && m_state == Connected && m_mode == 0;
    const bool datagram = m_protocol == 1 && m_state == Open;
    if (!stream && !datagram)
        raiseError(MisuseError::WrongProtocolOrState, QStringLiteral("GetData"));
    int available = 0;
    if (stream)
        available = m_receiveBuffer.size();
    else if (UniSockDispatcher::bytesAvailable(m_socket, available) != 0)
        available = 0;
    const int n = std::min(maxLen >= 1 ? maxLen : available, available);
    if (n <= 0)
        return false;
    if (!isNetTypeSupported(type))
        raiseError(MisuseError::UnsupportedType, QStringLiteral("GetData"));

    QByteArray bytes;
    if (stream) {
        bytes = m_receiveBuffer.left(n);
    } else {
        // One read of the datagram: what it holds beyond n bytes is gone with it.
        bytes.resize(n);
        int error = 0;
        const qint64 got =
            UniSockDispatcher::receiveDatagram(m_socket, bytes.data(), n, m_peeking, error);
        if (got < 0) {
            Private_SetState(ErrorReported, QStringLiteral("GetData"), error);
            return false;
        }
        bytes.truncate(static_cast<int>(got));
        if (!m_peeking)
            ++m_datagramsTaken;
    }
    const std::optional<NetValueRead> read = netValueFromBytes(bytes, type);
    data = read->value;
    if (stream && !m_peeking) {
        m_receiveBuffer.remove(0, read->consumed);
        m_lineSearched = 0;
    }
    return true;
}

void UniSock::queueAndSend(const QByteArray &bytes)
{
    if (m_protocol != 0) {
        m_datagrams.append(bytes);
        writeNotification();
        return;
    }
    m_sendQueue->append(bytes);
    startSending();
}

// TCP: bytes were queued. The first ones of a turn of the event loop go out at once, so that a
// request or a reply leaves without delay. Later ones wait for the end of the turn, where one
// write notification asked of the dispatcher sends them all together (many short lines cost one
// system call, not one each), unless the queue reaches kSendAtOnceSize first. While the kernel
// takes nothing more, the bytes wait for its write notification; the one at the end of the turn
// tries all the same and tells, with SendProgress, how much waits.
void UniSock::startSending()
{
    if (m_sendQueueLimit > 0)
        pauseReadingWhileQueueFull();
    if (m_sending)
        return; // the send under way takes these bytes too
    if (!m_awaitingWrite &&
        (m_sendTurn != UniSockDispatcher::turn() || m_sendQueue->size() >= kSendAtOnceSize)) {
        writeNotification();
        return;
    }
    if (!m_writeRequested) {
        m_writeRequested = true;
        m_dispatcher->requestWrite(m_socket);
    }
}

// A peer that does not read what it is sent must not make the send queue grow with what it
// sends: with a limit set, reading pauses while the queue is above it. The queue goes down as the
// peer reads; the write notification that sends it on resumes reading.
void UniSock::pauseReadingWhileQueueFull()
{
    if (m_protocol != 0 || m_socket == -1)
        return;
    m_dispatcher->pauseReading(m_socket,
                               m_sendQueueLimit > 0 && m_sendQueue->size() > m_sendQueueLimit);
}

// Hand-over

// Called by the accepting object on the listening one during ConnectionRequest.
void UniSock::DetachRequest(UniSockDispatcher *acceptingWindow, int &socket, quint32 &address,
                            int &port, QByteArray &data)
{
    if (m_requestSocket == -1)
        return;
    sweepHandOver();
    if (!m_handOver.contains(m_requestSocket))
        m_handOver.insert(m_requestSocket, acceptingWindow);
    m_dispatcher->release(m_requestSocket);
    socket = m_requestSocket;
    address = m_requestAddress;
    port = m_requestPort;
    data = m_requestData;
    m_requestSocket = -1;
    m_requestAddress = 0;
    m_requestPort = 0;
    m_requestData.clear();
}

void UniSock::sweepHandOver()
{
    for (auto it = m_handOver.begin(); it != m_handOver.end();) {
        if (!*it || !(*it)->hasReceiver())
            it = m_handOver.erase(it);
        else
            ++it;
    }
}

// The lookup goes on in Qt's resolver, and its reply is ignored when it comes: its id is no longer
// the one awaited. (Aborting it with QHostInfo::abortHostLookup would leak the reply's functor in
// the Qt of Debian 12.)
void UniSock::cancelLookup()
{
    m_lookupId = -1;
}

void UniSock::closeHeldSockets()
{
    if (m_socket != -1)
        m_dispatcher->closeSocket(m_socket);
    if (m_requestSocket != -1)
        m_dispatcher->closeSocket(m_requestSocket);
    m_socket = -1;
    m_requestSocket = -1;
}

// Socket making, binding, connecting

bool UniSock::makeSocket(const QString &source)
{
    const bool datagram = m_protocol != 0;
    int socket = -1;
    if (const int error = UniSockDispatcher::openSocket(datagram, socket)) {
        Private_SetState(ErrorReported, source, error);
        return false;
    }
    m_socket = socket;
    if (datagram) {
        UniSockDispatcher::enableBroadcast(socket);
        m_receiveBufferSize = kMaxDatagram;
    } else {
        UniSockDispatcher::receiveBufferSize(socket, m_receiveBufferSize);
    }
    if (const int error = m_dispatcher->watch(socket, datagram ? Role::Datagram : Role::Idle))
        return Private_SetState(ErrorReported, source, error) && m_socket == socket;
    return true;
}

bool UniSock::Private_Bind(int port, const QString &address)
{
    if (m_state == Open)
        return true;
    if (m_socket == -1)
        return false;
    if (port < 1 || port > 65535)
        port = m_localPort;
    // No address: every interface, so that the object is reached on this computer's loopback
    // and network addresses alike (the address of its name may be neither, as Debian's
    // 127.0.1.1).
    quint32 ip = Ipv4Address::kAny;
    if (!address.isEmpty()) {
        const auto alive = m_alive;
        ip = Private_LocalIP(address);
        if (!*alive || m_socket == -1)
            return false;
        // An address that could not be found comes back as the invalid-address value.
        if (ip == Ipv4Address::kInvalid) {
            Private_SetState(ErrorReported, QStringLiteral("Private_Bind"),
                             SocketError::AddressNotAvailable);
            return false;
        }
    }
    if (const int error = UniSockDispatcher::bindSocket(m_socket, ip, port)) {
        Private_SetState(ErrorReported, QStringLiteral("Private_Bind"), error);
        return false;
    }
    m_localAddressText = Ipv4Address::dotted(ip);
    if (port != 0) {
        m_localPort = port;
    } else {
        int error = 0;
        const int chosen = Private_LocalPort(error);
        if (chosen < 0) {
            if (!Private_SetState(ErrorReported, QStringLiteral("Private_Bind"), error))
                return false;
        } else {
            m_boundPort = chosen;
        }
    }
    Private_SetState(Open);
    return true;
}

bool UniSock::ConnectIP(quint32 address)
{
    if (!m_ready || m_socket == -1 || m_remotePort < 1 || m_remotePort > 65535) {
        // A socket just made for this connect would stay open in state 0, where CloseSocket
        // does nothing.
        if (m_state == Closed && m_socket != -1) {
            m_dispatcher->closeSocket(m_socket);
            m_socket = -1;
        }
        Private_SetState(ErrorReported, QStringLiteral("ConnectIP"));
        return false;
    }
    const int socket = m_socket;
    if (!Private_SetState(Connecting) || m_socket != socket)
        return false;
    m_remoteAddress = address;
    // Not a destination: Linux would connect to this machine for address 0.
    const int error = address == Ipv4Address::kAny
                          ? SocketError::AddressNotAvailable
                          : m_dispatcher->connectSocket(socket, address, m_remotePort);
    // The outcome arrives as a connect notification.
    if (error == 0)
        return true;
    if (error == SocketError::AddressNotAvailable)
        raiseError(SocketError::AddressNotAvailable, QStringLiteral("ConnectIP"));
    Private_SetState(ErrorReported, QStringLiteral("ConnectIP"), error);
    return false;
}

quint32 UniSock::Private_LocalIP(const QString &host)
{
    quint32 address = 0;
    QString name = host;
    if (!name.isEmpty()) {
        if (Ipv4Address::parseDotted(name, address))
            return address;
    } else {
        const auto alive = m_alive;
        name = Private_LocalHostName();
        if (!*alive)
            return 0;
    }
    if (const int error = UniSockDispatcher::lookupHostNow(name, address)) {
        Private_SetState(ErrorReported, QStringLiteral("Private_LocalIP"), error);
        return host.isEmpty() ? 0 : Ipv4Address::kInvalid;
    }
    return address;
}

QString UniSock::Private_LocalHostName()
{
    QString name;
    if (const int error = UniSockDispatcher::hostName(name)) {
        Private_SetState(ErrorReported, QStringLiteral("Private_LocalHostName"), error);
        return QString();
    }
    return name;
}

int UniSock::Private_LocalPort(int &error) const
{
    quint32 address = 0;
    int port = 0;
    error = UniSockDispatcher::localAddress(m_socket, address, port);
    return error == 0 ? port : -1;
}
