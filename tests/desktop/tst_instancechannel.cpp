/*
 * Exercises InstanceChannel over real local sockets. A monitor listens in a folder and turns the
 * single line "mostra\n" or "aggiorna\n" from a peer into showRequested or refreshRequested. init
 * makes a new listening channel for every test and attaches spies to both signals, and cleanup
 * drops the spies before the channel. The read tick is set to a day, so peers time out only when a
 * test calls dropSlowPeers itself. Second starts run InstanceChannel::send on a separate thread,
 * because it blocks until the monitor answers and the monitor is served by this thread's event
 * loop. Tests that need another user run setpriv and python3 as uid 65534, and they are skipped
 * unless the test runs as root.
 */
#include "desktop/instancechannel.h"
#include "testtime.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A local socket connected to `path` by hand, so that the test can close its sending side
// alone; -1 when it cannot connect.
int connectedSocket(const QString &path)
{
    // SOCK_CLOEXEC keeps the descriptor out of programs that other tests start.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The copy is capped one byte short of sun_path, so the zeroed address keeps a terminating
    // NUL; a longer path is cut.
    std::memcpy(address.sun_path, name.constData(),
                std::min(size_t(name.size()), sizeof address.sun_path - 1));
    // The socket result is checked only here, and a descriptor is closed only if one was opened.
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// A socket file that nothing listens on any more, as a monitor that crashed leaves it.
bool leaveStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), name.size());
    // bind creates the socket file, and closing the socket leaves that file with nothing
    // listening, so a connect to it is refused.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                       ::listen(fd, 1) == 0;
    ::close(fd);
    return bound && QFileInfo::exists(path);
}

// A second start's send() on a thread of its own, as from another process: it blocks until
// the monitor, served by this thread's event loop, answers.
struct SecondStart
{
    SecondStart(const QString &folder, InstanceChannel::Command command, int timeoutMs)
        : result(std::async(std::launch::async, [this, folder, command, timeoutMs] {
              return InstanceChannel::send(folder, command, timeoutMs, &error);
          }))
    {
    }
    bool done() const
    {
        // A zero wait only polls, so the caller can keep running the event loop between checks.
        return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    // Declared before result, so it exists before the thread starts. Members are destroyed in
    // reverse order, and the future from std::async waits for the thread in its destructor, so
    // error outlives the thread.
    QString error;
    std::future<bool> result;
};

} // namespace

/// The channel from a second start to the running monitor, over real local sockets in a
/// folder of the test's own. The read timer is left to the test, which calls its tick.
class TestInstanceChannel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lines_data();
    void lines();
    void slowPeerIsDropped();
    void sendReachesTheMonitor();
    void busyMonitorIsNotTakenForDone();
    void staleSocketIsReplaced();
    void peerOfAnotherUserIsDropped();
    void listenerOfAnotherUserHearsNothing();
    void chooseFolder_data();
    void chooseFolder();

private:
    // Sends `bytes` as a peer that then closes its sending side, and waits until the monitor
    // has closed the connection: by then it has acted on the line, or dropped it.
    bool sendAndWaitForClose(const QByteArray &bytes);
    // Runs a second start against the test's monitor and waits until it ends; its result.
    bool sendFromSecondStart(InstanceChannel::Command command, QString *error = nullptr,
                             const QString &folder = {});

    // Shared by all tests; each init makes a new channel listening in it.
    QTemporaryDir m_folder;
    std::unique_ptr<InstanceChannel> m_channel;
    std::unique_ptr<QSignalSpy> m_shows;
    std::unique_ptr<QSignalSpy> m_refreshes;
};

void TestInstanceChannel::initTestCase()
{
    QVERIFY(m_folder.isValid());
}

void TestInstanceChannel::init()
{
    m_channel = std::make_unique<InstanceChannel>(m_folder.path());
    // A day in milliseconds, so the read timer never fires during a test.
    m_channel->setReadTick(24 * 3600 * 1000);
    QString error;
    QVERIFY2(m_channel->listen(&error), qPrintable(error));
    m_shows = std::make_unique<QSignalSpy>(m_channel.get(), &InstanceChannel::showRequested);
    m_refreshes = std::make_unique<QSignalSpy>(m_channel.get(), &InstanceChannel::refreshRequested);
}

void TestInstanceChannel::cleanup()
{
    // The spies go first, before the channel whose signals they watch is destroyed.
    m_shows.reset();
    m_refreshes.reset();
    m_channel.reset();
}

bool TestInstanceChannel::sendAndWaitForClose(const QByteArray &bytes)
{
    // Connected by hand rather than with QLocalSocket, so only the sending side can be shut while
    // the reading side still sees the monitor close.
    const int fd = connectedSocket(InstanceChannel::socketPath(m_folder.path()));
    if (fd < 0)
        return false;
    // What the kernel takes at once: an oversized line need not go in whole to be refused.
    const ssize_t sent = ::send(fd, bytes.constData(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    Q_UNUSED(sent);
    ::shutdown(fd, SHUT_WR);
    QLocalSocket peer;
    // The descriptor is handed to a QLocalSocket only to wait for its disconnected signal.
    peer.setSocketDescriptor(fd);
    QSignalSpy closed(&peer, &QLocalSocket::disconnected);
    // If the monitor has already closed, the state is unconnected at once; otherwise the wait
    // allows 10 s, scaled.
    return peer.state() == QLocalSocket::UnconnectedState || closed.wait(scaledMs(10000));
}

void TestInstanceChannel::lines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("shows");
    QTest::addColumn<int>("refreshes");

    // Only these two exact lines act. A change of case, a carriage return, a trailing blank, a
    // NUL, a second line, a missing newline or an unknown word leaves both counts at zero.
    QTest::newRow("mostra") << QByteArray("mostra\n") << 1 << 0;
    QTest::newRow("aggiorna") << QByteArray("aggiorna\n") << 0 << 1;
    QTest::newRow("other case") << QByteArray("Aggiorna\n") << 0 << 0;
    QTest::newRow("carriage return") << QByteArray("aggiorna\r\n") << 0 << 0;
    QTest::newRow("space after") << QByteArray("mostra \n") << 0 << 0;
    QTest::newRow("NUL inside") << QByteArray("mostra\0\n", 8) << 0 << 0;
    QTest::newRow("two lines") << QByteArray("aggiorna\nmostra\n") << 0 << 0;
    QTest::newRow("unknown") << QByteArray("esci\n") << 0 << 0;
    QTest::newRow("empty line") << QByteArray("\n") << 0 << 0;
    QTest::newRow("nothing") << QByteArray("") << 0 << 0;
    QTest::newRow("no newline") << QByteArray("aggiorna") << 0 << 0;
    // 256 KiB with no newline, far beyond a line the monitor takes.
    QTest::newRow("oversized") << QByteArray(256 * 1024, 'a') << 0 << 0;
    // The valid command starts only after kMaxLine bytes, so it lies past the limit and must not
    // be taken.
    QTest::newRow("oversized, ending in a command")
        << QByteArray(InstanceChannel::kMaxLine, ' ') + "aggiorna\n"
        << 0 << 0;
}

void TestInstanceChannel::lines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, shows);
    QFETCH(int, refreshes);

    QVERIFY(sendAndWaitForClose(bytes));
    QCOMPARE(m_shows->count(), shows);
    QCOMPARE(m_refreshes->count(), refreshes);
    // Every peer must be gone from the waiting ones once its connection has closed.
    QCOMPARE(m_channel->waitingPeers(), 0);

    // Whatever came before, the next second start is heard.
    QVERIFY(sendAndWaitForClose("aggiorna\n"));
    QCOMPARE(m_refreshes->count(), refreshes + 1);
}

void TestInstanceChannel::slowPeerIsDropped()
{
    // A line that comes within a tick is taken.
    QLocalSocket prompt;
    prompt.connectToServer(InstanceChannel::socketPath(m_folder.path()));
    QVERIFY(prompt.waitForConnected(scaledMs(5000)));
    prompt.write("aggi");
    // Retried until the monitor's event loop has read the partial line and counts the peer as
    // waiting.
    QTRY_COMPARE_WITH_TIMEOUT(m_channel->waitingPeers(), 1, scaledMs(5000));
    // One tick with a partial line keeps the peer; its line is still taken once complete.
    m_channel->dropSlowPeers();
    QCOMPARE(m_channel->waitingPeers(), 1);
    prompt.write("orna\n");
    QVERIFY(m_refreshes->wait(10000));
    QCOMPARE(m_channel->waitingPeers(), 0);

    // One still short of its line at the second tick is dropped.
    QLocalSocket slow;
    QSignalSpy closed(&slow, &QLocalSocket::disconnected);
    slow.connectToServer(InstanceChannel::socketPath(m_folder.path()));
    QVERIFY(slow.waitForConnected(scaledMs(5000)));
    slow.write("aggi");
    QTRY_COMPARE_WITH_TIMEOUT(m_channel->waitingPeers(), 1, scaledMs(5000));
    m_channel->dropSlowPeers();
    // Two ticks while still short of a line drop the peer and close its connection.
    m_channel->dropSlowPeers();
    QCOMPARE(m_channel->waitingPeers(), 0);
    QVERIFY(closed.wait(scaledMs(10000)));
    QVERIFY(sendAndWaitForClose("mostra\n"));
    // Unchanged refresh count: the dropped peer's partial line was never acted on.
    QCOMPARE(m_refreshes->count(), 1);
    QCOMPARE(m_shows->count(), 1);
}

bool TestInstanceChannel::sendFromSecondStart(InstanceChannel::Command command, QString *error,
                                              const QString &folder)
{
    // An empty folder means the test's own monitor folder.
    SecondStart second(folder.isEmpty() ? m_folder.path() : folder, command, scaledMs(5000));
    const auto ended = [&second] { return second.done(); };
    // qWaitFor runs this thread's event loop, so the channel here can accept and answer. qFatal
    // ends the run instead of returning, because destroying a future whose thread is still stuck
    // would block forever.
    if (!QTest::qWaitFor(ended, scaledMs(30000)))
        qFatal("a second start did not end");
    if (error)
        *error = second.error;
    // get() does not block here, since done() has already reported the result ready.
    return second.result.get();
}

void TestInstanceChannel::sendReachesTheMonitor()
{
    QVERIFY(sendFromSecondStart(InstanceChannel::Command::Refresh));
    QCOMPARE(m_refreshes->count(), 1);
    QVERIFY(sendFromSecondStart(InstanceChannel::Command::Show));
    QCOMPARE(m_shows->count(), 1);
    QCOMPARE(m_refreshes->count(), 1);

    // No monitor: the second start learns it at once.
    m_channel.reset();
    // Destroying the channel must remove its socket file.
    QVERIFY(!QFileInfo::exists(InstanceChannel::socketPath(m_folder.path())));
    QString error;
    // With no socket file, send must fail without waiting and report that the monitor cannot be
    // reached.
    QVERIFY(!InstanceChannel::send(m_folder.path(), InstanceChannel::Command::Show, 1000, &error));
    QVERIFY2(error.startsWith(QStringLiteral("the running monitor cannot be reached")),
             qPrintable(error));
}

void TestInstanceChannel::busyMonitorIsNotTakenForDone()
{
    // As many second starts as the monitor serves at once, none of them sending its line.
    std::vector<std::unique_ptr<QLocalSocket>> waiting;
    // Fills every slot the monitor serves with connections that never send a line.
    for (int i = 0; i < InstanceChannel::kMaxPeers; ++i) {
        waiting.push_back(std::make_unique<QLocalSocket>());
        waiting.back()->connectToServer(InstanceChannel::socketPath(m_folder.path()));
        QVERIFY(waiting.back()->waitForConnected(scaledMs(5000)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_channel->waitingPeers(), InstanceChannel::kMaxPeers,
                              scaledMs(10000));

    // One more is dropped unheard, and says so instead of reporting success.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused")));
    QString error;
    // The extra peer must get false and the "did not take the command" error, not a success.
    QVERIFY(!sendFromSecondStart(InstanceChannel::Command::Refresh, &error));
    QVERIFY2(error.contains(QStringLiteral("did not take the command")), qPrintable(error));
    QCOMPARE(m_refreshes->count(), 0);

    // Once they are gone, the next one is heard.
    waiting.clear();
    // Closing the sockets frees their slots; the count must fall to zero before the next send is
    // tried.
    QTRY_COMPARE_WITH_TIMEOUT(m_channel->waitingPeers(), 0, scaledMs(10000));
    QVERIFY(sendFromSecondStart(InstanceChannel::Command::Refresh, &error));
    QCOMPARE(m_refreshes->count(), 1);
}

void TestInstanceChannel::staleSocketIsReplaced()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Leaves a socket file at the path listen will use, so listen has to replace it.
    QVERIFY(leaveStaleSocket(InstanceChannel::socketPath(folder.path())));

    InstanceChannel channel(folder.path());
    QString error;
    QVERIFY2(channel.listen(&error), qPrintable(error));
    QSignalSpy shows(&channel, &InstanceChannel::showRequested);
    // Sent to this temporary folder's channel, not the test's own monitor.
    QVERIFY(sendFromSecondStart(InstanceChannel::Command::Show, nullptr, folder.path()));
    QCOMPARE(shows.count(), 1);
}

void TestInstanceChannel::peerOfAnotherUserIsDropped()
{
    // Switching the real user with setpriv needs root.
    if (::geteuid() != 0)
        QSKIP("only root can run a peer as another user");
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    const QString python = QStringLiteral("/usr/bin/python3");
    if (setpriv.isEmpty() || !QFileInfo(python).isExecutable())
        QSKIP("setpriv or /usr/bin/python3 is missing");

    // The folder and the socket open to everyone: only the check of the peer's user is left.
    const QString path = InstanceChannel::socketPath(m_folder.path());
    // The folder and the socket are opened to every user, so permissions do not stop the peer and
    // only the check of the peer's user remains.
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                          QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(m_folder.path(), everyone));
    QVERIFY(QFile::setPermissions(path, everyone));

    // The peer prints one word. "closed" means the monitor hung up without answering, "answered"
    // means it sent bytes back, and "no connection" or "still open" means it got neither of those;
    // only "closed" passes.
    const char *script = R"(
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.settimeout(10)
try:
    s.connect(sys.argv[1])
except OSError as e:
    print("no connection:", e)
    sys.exit(0)
try:
    s.sendall(b"aggiorna\n")
    print("closed" if s.recv(16) == b"" else "answered")
except (BrokenPipeError, ConnectionResetError):
    print("closed")
except OSError as e:
    print("still open:", e)
)";
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused")));
    QProcess peer;
    peer.setProcessChannelMode(QProcess::MergedChannels);
    QSignalSpy finished(&peer, &QProcess::finished);
    // Runs the peer as uid and gid 65534 with no supplementary groups.
    peer.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                         QStringLiteral("--clear-groups"), python, QStringLiteral("-c"),
                         QString::fromLatin1(script), path});
    QVERIFY(finished.wait(scaledMs(30000)));
    const QByteArray said = peer.readAll().trimmed();
    QVERIFY2(said == "closed", said.constData());
    // The refused peer must not have caused a refresh.
    QCOMPARE(m_refreshes->count(), 0);
}

void TestInstanceChannel::listenerOfAnotherUserHearsNothing()
{
    if (::geteuid() != 0)
        QSKIP("only root can run a listener as another user");
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    const QString python = QStringLiteral("/usr/bin/python3");
    if (setpriv.isEmpty() || !QFileInfo(python).isExecutable())
        QSKIP("setpriv or /usr/bin/python3 is missing");

    // A stranger's socket where the monitor's would be, in a folder everyone can write: it
    // answers as the monitor would, and tells what it heard.
    QTemporaryDir shared;
    QVERIFY(shared.isValid());
    // Open to the owner and to others, so the process running as 65534 can create its socket here.
    QVERIFY(QFile::setPermissions(shared.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ExeOwner | QFile::ReadOther |
                                                     QFile::WriteOther | QFile::ExeOther));
    // The stranger binds where the monitor's socket would be, prints "listening", answers "ok\n"
    // to whoever connects, and prints everything it heard until the connection closes.
    const char *script = R"(
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(1)
print("listening", flush=True)
s.settimeout(30)
try:
    c, _ = s.accept()
except OSError:
    print("no one came", flush=True)
    sys.exit(0)
c.settimeout(5)
heard = b""
try:
    c.sendall(b"ok\n")
    while True:
        part = c.recv(64)
        if not part:
            break
        heard += part
except OSError:
    pass
print("heard:" + heard.decode(errors="replace"), flush=True)
)";
    QProcess stranger;
    stranger.setProcessChannelMode(QProcess::MergedChannels);
    stranger.start(setpriv,
                   {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                    QStringLiteral("--clear-groups"), python, QStringLiteral("-c"),
                    QString::fromLatin1(script), InstanceChannel::socketPath(shared.path())});
    QByteArray said;
    // Output is gathered across reads until "listening" appears, so send starts only after the
    // socket is bound.
    QTRY_VERIFY_WITH_TIMEOUT((said += stranger.readAll()).contains("listening\n"), scaledMs(30000));

    QString error;
    // send must see that the listener belongs to another uid and fail with the uid in its error.
    QVERIFY(!InstanceChannel::send(shared.path(), InstanceChannel::Command::Refresh, scaledMs(5000),
                                   &error));
    QVERIFY2(error.contains(QStringLiteral("belongs to another user (uid 65534)")),
             qPrintable(error));
    QVERIFY(stranger.waitForFinished(scaledMs(30000)));
    // "heard:" with nothing after it: the command was never written to the stranger.
    QCOMPARE(stranger.readAll().trimmed(), QByteArray("heard:"));
}

void TestInstanceChannel::chooseFolder_data()
{
    // Each column names the kind of folder make() builds or the outcome expected.
    QTest::addColumn<QString>("runtime");  // "private", "open" (0777), "stranger's", "link",
                                           // "unset"
    QTest::addColumn<QString>("fallback"); // "private", "missing", "open"
    QTest::addColumn<QString>("chosen");   // "runtime", "fallback" or "" for neither
    QTest::addColumn<QString>("refused");  // what the reason holds; empty: no reason

    QTest::newRow("private runtime folder") << "private"
                                            << "private"
                                            << "runtime"
                                            << "";
    QTest::newRow("unset") << "unset"
                           << "private"
                           << "fallback"
                           << "";
    QTest::newRow("fallback made when missing") << "unset"
                                                << "missing"
                                                << "fallback"
                                                << "";
    QTest::newRow("runtime folder everyone writes") << "open"
                                                    << "private"
                                                    << "fallback"
                                                    << "scrivibile da altri utenti";
    QTest::newRow("runtime folder of another user") << "stranger's"
                                                    << "private"
                                                    << "fallback"
                                                    << "appartiene a un altro utente";
    QTest::newRow("runtime folder is a link") << "link"
                                              << "private"
                                              << "fallback"
                                              << "collegamento";
    // Both folders are writable by others, so no folder is chosen, and the reason explains the
    // refusal.
    QTest::newRow("neither") << "open"
                             << "open"
                             << ""
                             << "scrivibile da altri utenti";
}

void TestInstanceChannel::chooseFolder()
{
    QFETCH(QString, runtime);
    QFETCH(QString, fallback);
    QFETCH(QString, chosen);
    QFETCH(QString, refused);
    // Only the row with another user's folder needs root; the other rows run for any user.
    if (runtime == QLatin1String("stranger's") && ::geteuid() != 0)
        QSKIP("only root can give a folder to another user");

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // Returns an empty path for "unset". For "missing" it returns a path that is not created, and
    // for "link" a symlink to a "-target" folder. Any other kind gets a folder with mode 0700,
    // which is reopened to 0707 for "open" or given to uid 65534 for "stranger's".
    const auto make = [&root, everyone](const QString &name, const QString &kind) {
        const QString path = root.filePath(name);
        if (kind == QLatin1String("unset"))
            return QString();
        if (kind == QLatin1String("missing"))
            return path;
        if (kind == QLatin1String("link")) {
            QDir().mkpath(path + QStringLiteral("-target"));
            QFile::link(path + QStringLiteral("-target"), path);
            return path;
        }
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (kind == QLatin1String("open"))
            QFile::setPermissions(path, everyone);
        if (kind == QLatin1String("stranger's") &&
            ::chown(QFile::encodeName(path).constData(), 65534, 65534) != 0)
            return QString();
        return path;
    };
    const QString runtimePath = make(QStringLiteral("runtime"), runtime);
    // A nested fallback; in the "missing" row chooseFolder must accept it even though make() never
    // creates it.
    const QString fallbackPath = make(QStringLiteral("settings/Tremoria"), fallback);

    QString reason;
    const QString folder = InstanceChannel::chooseFolder(runtimePath, fallbackPath, &reason);
    // Maps the chosen column to the expected path: the runtime path, the fallback path, or an
    // empty string when neither is chosen.
    QCOMPARE(folder, chosen == QLatin1String("runtime")    ? runtimePath
                     : chosen == QLatin1String("fallback") ? fallbackPath
                                                           : QString());
    // The reason must be empty when nothing is refused, and must otherwise contain the expected
    // Italian phrase.
    QVERIFY2(refused.isEmpty() ? reason.isEmpty() : reason.contains(refused), qPrintable(reason));
}

QTEST_GUILESS_MAIN(TestInstanceChannel)
#include "tst_instancechannel.moc"
