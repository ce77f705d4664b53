#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QLocalServer;
class QLocalSocket;
class QTimer;

/// How a second start reaches the monitor already running: a local socket beside the
/// single-instance lock, on which the second start sends one command line, waits for the
/// monitor's "ok" line and ends.
///
/// The monitor listens for the current user alone. A peer of another user, a line that is not
/// exactly a known command, a line longer than kMaxLine, a line that has not come by the
/// second tick of the read timer, and a peer beyond kMaxPeers are dropped without effect and
/// without an answer. The second start speaks only to a monitor of its own user.
class InstanceChannel : public QObject
{
    Q_OBJECT
public:
    enum class Command
    {
        Show,    ///< "mostra": the window comes to the front
        Refresh, ///< "aggiorna": a refresh now, as "Aggiorna" starts it
    };

    /// The longest line taken, its newline included.
    static constexpr int kMaxLine = 64;
    /// Peers served at once; more are dropped as they come.
    static constexpr int kMaxPeers = 8;
    /// The read timer's period: a peer has between one and two of them to send its line.
    static constexpr int kReadTickMs = 1000;

    /// How long a second start waits for each step, the monitor's answer included.
    static constexpr int kSendTimeoutMs = 5000;

    /// A channel through `folder`/tremoria.socket.
    explicit InstanceChannel(const QString &folder, QObject *parent = nullptr);
    ~InstanceChannel() override;

    /// The socket's path in `folder`.
    static QString socketPath(const QString &folder);

    /// The folder for the single-instance lock and the socket: `runtime` (the user's
    /// $XDG_RUNTIME_DIR) when it is set and private (the user's own, writable by the user
    /// alone), else `fallback`, made when missing, when it is private. Empty when neither is;
    /// `refused` then says why, and otherwise why a set `runtime` was passed over.
    static QString chooseFolder(const QString &runtime, const QString &fallback, QString *refused);

    /// Listens for second starts. A socket left by a monitor that ended without closing it is
    /// replaced, so call this only while holding the single-instance lock. False, with the
    /// reason in `error`, when it cannot listen.
    bool listen(QString *error);

    /// The command `line` (its newline left out) names exactly, if any.
    static std::optional<Command> commandOf(const QByteArray &line);
    /// The line that sends `command`, its newline included.
    static QByteArray lineOf(Command command);

    /// Sends `command` to the monitor listening in `folder` and waits for its answer, at most
    /// `timeoutMs` for each step. It blocks: for the second start, which has no window. False,
    /// with the reason in `error` when given, unless a monitor of this user took the command;
    /// a listener of another user is sent nothing.
    static bool send(const QString &folder, Command command, int timeoutMs = kSendTimeoutMs,
                     QString *error = nullptr);

    /// Peers connected whose line has not come yet.
    int waitingPeers() const { return int(m_peers.size()); }

    /// The read timer's period, kReadTickMs unless set.
    void setReadTick(int milliseconds);

    /// One tick of the read timer: drops each peer that was already waiting at the tick before.
    void dropSlowPeers();

signals:
    void showRequested();
    void refreshRequested();

private:
    struct Peer
    {
        QLocalSocket *socket = nullptr;
        QByteArray received;
        bool late = false; // waiting at the last tick
    };

    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);
    void drop(QLocalSocket *socket);
    qsizetype indexOf(const QLocalSocket *socket) const;

    QString m_folder;
    QLocalServer *m_server;
    QTimer *m_readTimer;
    QList<Peer> m_peers;
};
