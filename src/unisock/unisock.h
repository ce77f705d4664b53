#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QVariant;
class SendQueue;
class UniSockDispatcher;
class UniSockListener;

/// An event-driven TCP/UDP socket object for IPv4.
///
/// One object owns at most one socket. Callers drive it through properties and methods and hear
/// back through the events of a `UniSockListener`. Everything runs on the thread that created
/// the object, which must run a Qt event loop: the object's notifications arrive through it.
///
/// States (`State()` and the `StatusChange` parameter) are the values of `SocketState`: 0
/// closed, 1 open (bound), 4 resolving host, 5 host resolved, 6 connecting, 7 connected, 8
/// closing; 9 is only reported: a `StatusChange(9)` announces a failure (followed by `Error`
/// when it has a number) and leaves the stored state as it was.
///
/// Misuse found at once throws `UniSockError` from the member to its caller. Failures of system
/// calls made on the caller's behalf, and of work that completes later, are reported through
/// `StatusChange(9)` and `Error` and never thrown.
///
/// A listening object hands each incoming connection to the object that calls `Accept` with its
/// identity during `ConnectionRequest`; bytes that came in meanwhile follow the connection.
class UniSock
{
public:
    /// The values of `State()` and of the `StatusChange` parameter.
    enum SocketState : int
    {
        Closed = 0,
        Open = 1,
        ResolvingHost = 4,
        HostResolved = 5,
        Connecting = 6,
        Connected = 7,
        ClosingSocket = 8,
        /// Reported only, never stored: a failure.
        ErrorReported = 9
    };

    /// Shows a failure whose `Error` handler set `cancelDisplay` to false.
    using ErrorDisplayHook = std::function<void(const QString &description, const QString &source)>;

    /// A closed TCP object: state 0, no socket, remote port 80, line separator CR LF.
    UniSock();
    /// Closes the socket (and an incoming connection still held) without raising events.
    ~UniSock();

    UniSock(const UniSock &) = delete;
    UniSock &operator=(const UniSock &) = delete;

    /// The receiver of this object's events; none by default. Not owned.
    void setListener(UniSockListener *listener) { m_listener = listener; }
    UniSockListener *listener() const { return m_listener; }

    /// The identity of this object, unique among the live objects: the `requestId` its
    /// `ConnectionRequest` events carry. Never 0.
    int identity() const { return m_identity; }

    /// Replaces how an uncancelled `Error` is shown; an empty hook restores the default: a
    /// modal message box (title = source, text = description) while a QApplication exists and
    /// the widgets part (tremoria_unisock_widgets) is linked in, else a line "<source>:
    /// <description>" on standard error. Set it before objects are in use.
    static void setErrorDisplayHook(ErrorDisplayHook hook);

    /// The description of an error number; empty text for numbers without one.
    static QString Private_GetErrorDescription(int number);

    // Methods

    /// Takes over the incoming connection that the listening object `requestId` holds during its
    /// `ConnectionRequest`; this object must be closed. Ends in state 7 with `Connect`, then
    /// delivers the bytes that came in before the hand-over.
    /// Throws 40020 in another state, for `requestId` 0 or when that object holds no
    /// connection, and 40014 when no live object has that identity.
    bool Accept(int requestId);
    /// Makes the socket if there is none and binds it (port 0: the `LocalPort` value, and when
    /// that is 0 too, a port the system chooses; empty address: every interface). An address
    /// that cannot be found is not bound to (10049, source "Private_Bind"). False when the
    /// socket cannot be made or bound (the latter reported).
    bool Bind(int localPort = 0, const QString &localIp = QString());
    /// TCP: bytes received and not yet taken. UDP: bytes of the next datagram waiting.
    int BytesReceived() const;
    /// Closes the socket: `StatusChange` 8, then 0. False at once in state 0, else true when a
    /// socket was closed without error. The send queue goes with it.
    bool CloseSocket();
    /// Connects a TCP object (a non-empty `remoteHost` and a `remotePort` in 1..65535 replace
    /// the stored ones), or binds a UDP object so that it can send to them. A dotted address is
    /// connected to at once (state 6); a name is looked up without blocking first (state 4,
    /// then 5 when the address is known, then 6). A new `Connect` or `CloseSocket` drops a
    /// lookup still running. True when the connect or the lookup was started; its end comes as
    /// `StatusChange(7)` and `Connect`, or as `StatusChange(9)` and `Error` (11001 for a host
    /// that does not exist). Failures are reported, not thrown, except that a dotted address
    /// that is no destination (0.0.0.0) or that the system refuses at once throws 10049
    /// (source "UniSock.ConnectIP"). A connected TCP object keeps its connection: the call
    /// reports 10056 (source "UniSock.Connect") and answers false.
    bool Connect(const QString &remoteHost = QString(), int remotePort = 0);
    /// Takes received bytes as a value of `data`'s type, or of `*varType` when `data` is empty
    /// (`*varType` is set to the type of a typed `data`); types and byte layouts are those of
    /// netvalue.h. At most `maxLen` bytes are looked at when it is at least 1, else all that
    /// wait: a scalar uses the first bytes of its size (fewer fill its low bytes), text and
    /// arrays use them all. TCP takes the bytes from the receive buffer; UDP reads them from the
    /// next datagram. False when nothing waits. Throws 40006 unless this is a connected TCP
    /// object in raw-byte mode or a bound UDP object (protocol 1), and 40018 for a type it
    /// cannot produce.
    bool GetData(QVariant &data, int *varType = nullptr, int maxLen = 0);
    /// Binds as `Bind()` (without an address: to every interface) and listens, letting as many
    /// connections wait to be accepted as the system allows; the state stays 1. Incoming
    /// connections raise `ConnectionRequest`. A connection that cannot be accepted for want of
    /// descriptors or memory is reported once (`StatusChange(9)`, `Error` 10024 or 10055, source
    /// "UniSock.Private_Message"); it keeps waiting, and accepting is tried again after a short
    /// pause, quietly, until it succeeds. Throws 40020 unless the state is 0 or 1, and the
    /// system's error number when the socket cannot listen.
    bool Listen();
    /// As `GetData`, leaving the data in place.
    bool PeekData(QVariant &data, int *varType = nullptr, int maxLen = 0);
    /// Queues the value's bytes (the layouts of netvalue.h; a text array is joined with the line
    /// separator) and starts sending. TCP: the first bytes queued in a turn of the event loop
    /// are written at once (unless earlier ones still wait for the system to take them), so
    /// `SendProgress` and `SendComplete` may come before this returns; what is queued after them
    /// in the same turn goes out in one write when control is back in the event loop, or as soon
    /// as 256 KiB wait. Each write raises `SendProgress` with what it sent and what remains, an
    /// emptied queue `SendComplete`, a failed write `StatusChange(9)` and `Error` (the bytes not
    /// sent stay queued). UDP sends the queue as one datagram to `RemoteHost`:`RemotePort`.
    /// TCP throws 40006 outside state 7; UDP outside state 1 binds first (as `Connect`) and
    /// returns false when that fails. Throws 40018 (source "SendData") for a type it cannot
    /// send. True when something was queued.
    bool SendData(const QVariant &data);
    /// Queues `text` followed by the line separator and starts sending, as `SendData`:
    /// `textFormat` 0 as UTF-8; 1 in Windows-1252, one byte per character ("?" for one it cannot
    /// hold), as a line that came with `ANSI` true goes back unchanged; any other value as
    /// UTF-16 little-endian. True when something was queued. A TCP object without a socket
    /// queues nothing: it reports 10038 and answers false.
    bool SendText(const QString &text, int textFormat = 0);

    // Properties

    /// 0 NUL, 1 CR LF, 2 LF, 3 CR: the line separator of text mode and of `SendText`.
    int LineChange() const;
    /// Throws 40014 for a value outside 0..3.
    void setLineChange(int newValue);
    /// This computer's host name (failures reported, then empty).
    QString LocalHostname();
    /// In state 1 the address bound to (bound to every interface: the first network interface's
    /// address, when there is one); otherwise the first IPv4 address of this computer's name.
    QString LocalIP();
    /// The port the socket is bound to when known, else the requested local port.
    int LocalPort() const;
    /// Throws 40020 outside state 0 and 40014 for a value outside 0..65535.
    void setLocalPort(int newValue);
    /// 0 raw bytes (`DataArrival`), any other value text lines (`TextArrival`). Set to 0 in a
    /// `TextArrival` handler, it ends the lines of that arrival: the bytes after the line are
    /// announced with one `DataArrival`.
    int Mode() const { return m_mode; }
    void setMode(int newValue) { m_mode = newValue; }
    /// 0 TCP, any other value UDP.
    int Protocol() const { return m_protocol; }
    /// Throws 40020 outside state 0.
    void setProtocol(int newValue);
    QString RemoteHost() const { return m_remoteHost; }
    /// Throws 40020 on a TCP object outside state 0.
    void setRemoteHost(const QString &newValue);
    /// The remote address as dotted text.
    QString RemoteHostIP() const;
    /// The remote address in network byte order.
    int RemoteIP() const { return static_cast<int>(m_remoteAddress); }
    int RemotePort() const { return m_remotePort; }
    /// Throws 40020 on a TCP object outside state 0 and 40014 for a value outside 0..65535.
    void setRemotePort(int newValue);
    /// The host name of the incoming connection held during `ConnectionRequest`; empty when
    /// none is held (a failed look-up is reported, then empty).
    QString RequestHost();
    /// The dotted address of the incoming connection held; empty when none.
    QString RequestIP() const;
    /// The peer port of the incoming connection held; 0 when none.
    int RequestPort() const;
    /// The size of the send queue (TCP) above which the object stops reading: while more bytes
    /// wait to be sent than this, no `DataArrival` or `TextArrival` comes and what the peer sends
    /// stays with the system, which in turn makes the peer wait; reading goes on once the queue
    /// has gone down to this size. A peer that sends without reading what it is sent then holds
    /// up only itself, instead of filling this program's memory. 0 (the default): no limit.
    int SendQueueLimit() const { return m_sendQueueLimit; }
    /// Throws 40014 for a negative value.
    void setSendQueueLimit(int newValue);
    /// The socket descriptor; -1 when there is none.
    int SocketHandle() const { return m_socket; }
    int State() const { return m_state; }

private:
    // The object's side of its dispatcher (defined in unisock.cpp): hands notifications and
    // lookup replies to WndProc and lookupReply.
    class NotificationReceiver;

    // Runs fn on the listener, if any; false when this object was deleted meanwhile.
    template <typename Fn> bool raise(Fn &&fn);
    [[noreturn]] static void raiseError(int number, const QString &member);

    bool Private_SetState(SocketState state, const QString &source = QString(), int number = 0,
                          const QString &description = QString());
    void WndProc(int socket, int code, int error);
    void lookupReply(int id, int error, quint32 address);
    void Private_Message(int code);
    void DetachRequest(UniSockDispatcher *acceptingWindow, int &socket, quint32 &address, int &port,
                       QByteArray &data);
    bool ConnectIP(quint32 address);
    bool Private_Bind(int port, const QString &address);
    quint32 Private_LocalIP(const QString &host);
    QString Private_LocalHostName();
    int Private_LocalPort(int &error) const;

    bool makeSocket(const QString &source);
    void acceptNotification();
    void connectNotification();
    void readNotification(int alreadyBuffered);
    void cutLines();
    void closeWhenSent();
    void writeNotification();
    void sendQueue();
    void sendDatagrams();
    void cancelLookup();
    bool takeData(QVariant &data, int *varType, int maxLen);
    void queueAndSend(const QByteArray &bytes);
    void startSending();
    void pauseReadingWhileQueueFull();
    void sweepHandOver();
    void closeHeldSockets();

    std::shared_ptr<bool> m_alive;
    UniSockListener *m_listener = nullptr;
    // Made before the dispatcher, which delivers to it.
    std::unique_ptr<NotificationReceiver> m_receiver;
    UniSockDispatcher *m_dispatcher = nullptr;
    int m_identity = 0;
    bool m_ready = false;

    int m_socket = -1;
    SocketState m_state = Closed;
    int m_protocol = 0;
    int m_mode = 0;
    QString m_lineSeparator = QStringLiteral("\r\n");
    QString m_remoteHost;
    quint32 m_remoteAddress = 0;
    int m_remotePort = 80;
    int m_localPort = 0;
    int m_boundPort = 0;
    QString m_localAddressText;
    QByteArray m_receiveBuffer;
    // Text mode: the bytes at the front of the receive buffer known to hold no line end.
    qsizetype m_lineSearched = 0;
    // TCP: the bytes queued and not yet sent.
    std::unique_ptr<SendQueue> m_sendQueue;
    int m_sendQueueLimit = 0;
    // UDP: the datagrams still to go, one per send, never joined.
    QList<QByteArray> m_datagrams;
    // Text mode: the LF that would complete a CR that ended the last arrival.
    QByteArray m_lfOfLastCr;
    // The peer has ended its stream: close once the queue has gone out.
    bool m_closeWhenSent = false;
    bool m_sendFailed = false;
    int m_receiveBufferSize = 0;
    bool m_peeking = false;
    bool m_closing = false;
    bool m_sending = false;
    // TCP: a send would have blocked; the write notification goes on with the queue.
    bool m_awaitingWrite = false;
    // TCP: a write notification for the end of the turn is on its way.
    bool m_writeRequested = false;
    // The turn of the event loop (UniSockDispatcher::turn) in which bytes last went out.
    quint64 m_sendTurn = 0;
    int m_datagramsTaken = 0;
    // The host lookup still running for a connect; -1 when none.
    int m_lookupId = -1;
    // Accepting has failed for want of resources and was reported; it is being tried again.
    bool m_acceptHeld = false;

    int m_requestSocket = -1;
    quint32 m_requestAddress = 0;
    int m_requestPort = 0;
    QByteArray m_requestData;

    // Sockets handed over to other objects whose notifications may still reach this object,
    // and the dispatcher of the object now responsible for each.
    QMap<int, QPointer<UniSockDispatcher>> m_handOver;
};
