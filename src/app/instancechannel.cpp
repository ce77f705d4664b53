/*
 * Lets a second start of the program pass one command to the running monitor over a local socket.
 * listen() takes over the socket path, and send() is the second start's side: it connects, writes
 * one newline-ended line and disconnects. Each accepted connection is kept as a peer with its
 * bytes so far and a late flag. onReadyRead() reads at most one line, drops the peer and then
 * emits showRequested or refreshRequested. A repeating timer runs while any peer is kept and drops
 * those whose line has not come within two ticks.
 */
#include "app/instancechannel.h"

#include "app/applog.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// An incoming line must equal one of these words exactly, without its newline; lineOf() adds the
// '\n' when sending.
const QByteArray kShow = QByteArrayLiteral("mostra");
const QByteArray kRefresh = QByteArrayLiteral("aggiorna");

// Whether the process at the other end of the connected local socket `descriptor` runs as
// this one's user. The socket's own mode already keeps other users out; this holds even when
// the mode does not, as on a file system that ignores it.
bool fromThisUser(qintptr descriptor)
{
#ifdef SO_PEERCRED
    // SO_PEERCRED gives the connected peer's credentials. A failing getsockopt counts as another
    // user; where SO_PEERCRED is absent, every peer passes.
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
#else
    Q_UNUSED(descriptor);
    return true;
#endif
}

} // namespace

InstanceChannel::InstanceChannel(const QString &folder, QObject *parent)
    : QObject(parent), m_folder(folder), m_server(new QLocalServer(this)),
      m_readTimer(new QTimer(this))
{
    // The tick is kReadTickMs until setReadTick() changes it; the timer only starts when a peer is
    // kept.
    m_readTimer->setInterval(kReadTickMs);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::onNewConnection);
    connect(m_readTimer, &QTimer::timeout, this, &InstanceChannel::dropSlowPeers);
}

InstanceChannel::~InstanceChannel() = default;

QString InstanceChannel::socketPath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("tremoria.socket"));
}

bool InstanceChannel::listen(QString *error)
{
    const QString path = socketPath(m_folder);
    // Whoever holds the lock is the only monitor: a socket file there is a dead one's.
    QLocalServer::removeServer(path);
    // UserAccessOption limits the socket file to this user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (m_server->listen(path))
        return true;
    *error = QStringLiteral("cannot listen on %1: %2").arg(path, m_server->errorString());
    return false;
}

std::optional<InstanceChannel::Command> InstanceChannel::commandOf(const QByteArray &line)
{
    if (line == kShow)
        return Command::Show;
    if (line == kRefresh)
        return Command::Refresh;
    return std::nullopt;
}

QByteArray InstanceChannel::lineOf(Command command)
{
    // Any command other than Refresh is sent as the show word, for example Refresh gives
    // "aggiorna\n".
    return (command == Command::Refresh ? kRefresh : kShow) + '\n';
}

bool InstanceChannel::send(const QString &folder, Command command, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath(folder));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (socket.write(lineOf(command)) < 0)
        return false;
    socket.flush();
    // Waits only when flush() left bytes pending; a timeout there reports failure.
    if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    return true;
}

void InstanceChannel::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Refused connections are aborted and deleted, never kept as peers.
        if (!fromThisUser(socket->socketDescriptor()) || m_peers.size() >= kMaxPeers) {
            qCWarning(lcApp) << "a second start was refused: another user, or too many at once";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Never more than one line is read: the rest of an oversized one stays unread.
        socket->setReadBufferSize(kMaxLine + 1);
        m_peers.append({socket, {}, false});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
        if (!m_readTimer->isActive())
            m_readTimer->start();
        // Bytes already buffered are read now instead of waiting for a further readyRead.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void InstanceChannel::onReadyRead(QLocalSocket *socket)
{
    const qsizetype at = indexOf(socket);
    if (at < 0)
        return;
    QByteArray &received = m_peers[at].received;
    // Reads only up to kMaxLine + 1 bytes in all. Once more than kMaxLine are held with no
    // newline, the peer is dropped.
    received += socket->read(kMaxLine + 1 - received.size());
    const qsizetype newline = received.indexOf('\n');
    if (newline < 0) {
        if (received.size() > kMaxLine) {
            qCDebug(lcApp) << "second start dropped: line too long";
            drop(socket);
        }
        return;
    }
    // One line and nothing after it.
    std::optional<Command> command;
    // Bytes after the newline, or still waiting, mean no command. "mostra\n" gives Show, while
    // "mostra\nx" gives nothing.
    if (newline == received.size() - 1 && socket->bytesAvailable() == 0)
        command = commandOf(received.left(newline));
    // The peer is done with before the command runs, whatever the command's handlers do.
    drop(socket);
    if (!command) {
        qCDebug(lcApp) << "second start dropped: not a command";
        return;
    }
    if (*command == Command::Show)
        emit showRequested();
    else
        emit refreshRequested();
}

void InstanceChannel::setReadTick(int milliseconds)
{
    m_readTimer->setInterval(milliseconds);
}

void InstanceChannel::dropSlowPeers()
{
    QList<QLocalSocket *> late;
    // The first tick after a peer is kept marks it late and the next one drops it, so a peer gets
    // between one and two ticks to finish its line.
    for (Peer &peer : m_peers) {
        if (peer.late)
            late.append(peer.socket);
        peer.late = true;
    }
    // Collected first because drop() removes entries from m_peers.
    for (QLocalSocket *socket : std::as_const(late)) {
        qCDebug(lcApp) << "second start dropped: its line did not come in time";
        drop(socket);
    }
}

// Also used for sockets no longer in m_peers; those are still aborted and deleted.
void InstanceChannel::drop(QLocalSocket *socket)
{
    const qsizetype at = indexOf(socket);
    if (at >= 0)
        m_peers.removeAt(at);
    if (m_peers.isEmpty())
        m_readTimer->stop();
    // Disconnecting our signals first keeps the disconnected signal that abort() may send from
    // calling drop() again.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

qsizetype InstanceChannel::indexOf(const QLocalSocket *socket) const
{
    for (qsizetype at = 0; at < m_peers.size(); ++at) {
        if (m_peers.at(at).socket == socket)
            return at;
    }
    return -1;
}
