#include "desktop/instancechannel.h"

#include "common/ownership.h"
#include "desktop/desktoplog.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray kShow = QByteArrayLiteral("mostra");
const QByteArray kRefresh = QByteArrayLiteral("aggiorna");
// The monitor's answer to a command it took.
const QByteArray kTaken = QByteArrayLiteral("ok\n");

// The user of the process at the other end of the connected local socket `descriptor`: for
// the monitor, the second start; for the second start, whoever made the listening socket.
std::optional<uid_t> peerUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::nullopt;
    return credentials.uid;
}

// Whether the peer runs as this process's user. The socket's own mode already keeps other
// users out; this holds even when the mode does not, as on a file system that ignores it.
bool fromThisUser(qintptr descriptor)
{
    return peerUser(descriptor) == ::geteuid();
}

} // namespace

InstanceChannel::InstanceChannel(const QString &folder, QObject *parent)
    : QObject(parent), m_folder(folder), m_server(new QLocalServer(this)),
      m_readTimer(new QTimer(this))
{
    m_readTimer->setInterval(kReadTickMs);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::onNewConnection);
    connect(m_readTimer, &QTimer::timeout, this, &InstanceChannel::dropSlowPeers);
}

InstanceChannel::~InstanceChannel() = default;

QString InstanceChannel::socketPath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("tremoria.socket"));
}

QString InstanceChannel::chooseFolder(const QString &runtime, const QString &fallback,
                                      QString *refused)
{
    refused->clear();
    if (!runtime.isEmpty()) {
        const QString problem = Ownership::privateFolderProblem(runtime);
        if (problem.isEmpty())
            return runtime;
        *refused = QStringLiteral("$XDG_RUNTIME_DIR not used: %1").arg(problem);
    }
    QDir().mkpath(fallback);
    const QString problem = Ownership::privateFolderProblem(fallback);
    if (problem.isEmpty())
        return fallback;
    *refused = refused->isEmpty() ? problem : *refused + QStringLiteral("; ") + problem;
    return {};
}

bool InstanceChannel::listen(QString *error)
{
    const QString path = socketPath(m_folder);
    // Whoever holds the lock is the only monitor: a socket file there is a dead one's.
    QLocalServer::removeServer(path);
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
    return (command == Command::Refresh ? kRefresh : kShow) + '\n';
}

bool InstanceChannel::send(const QString &folder, Command command, int timeoutMs, QString *error)
{
    const QString path = socketPath(folder);
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return fail(QStringLiteral("the running monitor cannot be reached through %1").arg(path));
    const std::optional<uid_t> listener = peerUser(socket.socketDescriptor());
    if (listener != ::geteuid()) {
        return fail(listener
                        ? QStringLiteral("%1 belongs to another user (uid %2): nothing sent")
                              .arg(path)
                              .arg(*listener)
                        : QStringLiteral("the user behind %1 is unknown: nothing sent").arg(path));
    }
    if (socket.write(lineOf(command)) < 0)
        return fail(QStringLiteral("the command could not be sent on %1").arg(path));
    socket.flush();
    if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(timeoutMs))
        return fail(QStringLiteral("the command could not be sent on %1").arg(path));
    // The monitor answers a command it took; it closes on one it dropped (too many second
    // starts at once) without a word.
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() <= kTaken.size()) {
        const bool more = socket.waitForReadyRead(timeoutMs);
        answer += socket.readAll();
        if (!more)
            break;
    }
    if (answer != kTaken) {
        return fail(QStringLiteral("the running monitor did not take the command (it may be "
                                   "busy): try again"));
    }
    socket.disconnectFromServer();
    return true;
}

void InstanceChannel::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!fromThisUser(socket->socketDescriptor()) || m_peers.size() >= kMaxPeers) {
            qCWarning(lcDesktop) << "a second start was refused: another user, or too many at once";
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
    received += socket->read(kMaxLine + 1 - received.size());
    const qsizetype newline = received.indexOf('\n');
    if (newline < 0) {
        if (received.size() > kMaxLine) {
            qCDebug(lcDesktop) << "second start dropped: line too long";
            drop(socket);
        }
        return;
    }
    // One line and nothing after it.
    std::optional<Command> command;
    if (newline == received.size() - 1 && socket->bytesAvailable() == 0)
        command = commandOf(received.left(newline));
    if (!command) {
        qCDebug(lcDesktop) << "second start dropped: not a command";
        drop(socket);
        return;
    }
    // The peer is answered and done with before the command runs, whatever the command's
    // handlers do. What is written before the close still reaches it.
    socket->write(kTaken);
    socket->flush();
    drop(socket);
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
    for (Peer &peer : m_peers) {
        if (peer.late)
            late.append(peer.socket);
        peer.late = true;
    }
    for (QLocalSocket *socket : std::as_const(late)) {
        qCDebug(lcDesktop) << "second start dropped: its line did not come in time";
        drop(socket);
    }
}

void InstanceChannel::drop(QLocalSocket *socket)
{
    const qsizetype at = indexOf(socket);
    if (at >= 0)
        m_peers.removeAt(at);
    if (m_peers.isEmpty())
        m_readTimer->stop();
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
