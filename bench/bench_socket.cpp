// UniSock on loopback beside QTcpSocket and a plain blocking socket pair, each pair measured in
// the same run:
//   bulk/*          16 MiB in 64 KiB sends to a plain socket that a thread of its own reads;
//   text_send/*     65,536 lines of 40 bytes, one call per line (UniSock SendText, QTcpSocket
//                   write of the line's bytes), read by such a thread;
//   text_receive/*  4 MiB of 40-byte lines sent by such a thread, taken as text (UniSock
//                   TextArrival, QTcpSocket canReadLine/readLine and the line decoded from
//                   UTF-8, as TextArrival hands it out);
//   round_trip/*    one short line and its echo, both ends in this thread's event loop (the
//                   blocking pair: two threads).
// Each iteration ends when the peer holds every byte. The counters MB_per_s, lines_per_s and
// round_trips_per_s are rates over real time; --benchmark_format=json carries them by those names.
#include "unisock/unisock.h"
#include "unisock/unisocklistener.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QVariant>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr qint64 kBulkBytes = 16 << 20;
constexpr qint64 kBlock = 64 * 1024;
constexpr qint64 kSendLines = 65536;
constexpr qint64 kLineBytes = 40;
constexpr qint64 kReceiveBytes = 4 << 20;
// The longest any one wait may take before the run gives up.
constexpr int kWatchdogMs = 60000;

// A line of 38 characters; CR LF makes it 40 bytes.
const QString &lineText()
{
    static const QString text = QStringLiteral("2024-05-01T12:00:00Z M4.2 Montereale.!");
    return text;
}

QByteArray lineBytes()
{
    return lineText().toUtf8() + "\r\n";
}

// Plain blocking sockets on 127.0.0.1.
int listenLoopback(int &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof sa;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 ||
        ::listen(fd, 4) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &length)) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    port = ntohs(sa.sin_port);
    return fd;
}

int connectLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<quint16>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// A plain connected pair: `near` and `far`.
struct PlainPair
{
    int near = -1;
    int far = -1;

    bool open()
    {
        int port = 0;
        const int listener = listenLoopback(port);
        if (listener < 0)
            return false;
        near = connectLoopback(port);
        far = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener);
        return near >= 0 && far >= 0;
    }
    ~PlainPair()
    {
        for (const int fd : {near, far}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
};

// Runs the event loop of this thread until `done`, or until the watchdog gives up (false).
// A repeating timer wakes the loop now and then, so that the deadline is seen however quiet
// the sockets are.
class Waiter
{
public:
    Waiter() { m_tick.start(50); }
    bool until(const std::function<bool()> &done)
    {
        const QDeadlineTimer deadline(kWatchdogMs);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }

private:
    QTimer m_tick;
};

// Reads a plain socket on a thread of its own until the other end closes, counting the bytes.
// The thread that set a target hears when it is reached: its event loop is woken, and a blocked
// `waitFor` returns.
class Sink
{
public:
    explicit Sink(int fd)
        : m_fd(fd), m_loop(QAbstractEventDispatcher::instance()), m_thread([this] { run(); })
    {
    }
    ~Sink()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
    }
    Sink(const Sink &) = delete;
    Sink &operator=(const Sink &) = delete;

    qint64 received() const { return m_received.load(); }
    void expect(qint64 total) { m_target.store(total); }
    bool reached() const { return m_received.load() >= m_target.load(); }
    void waitFor()
    {
        std::unique_lock lock(m_mutex);
        m_reachedCondition.wait(lock, [this] { return reached() || m_ended; });
    }

private:
    void run()
    {
        std::vector<char> buffer(256 * 1024);
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            const qint64 before = m_received.fetch_add(n);
            const qint64 target = m_target.load();
            if (before < target && before + n >= target)
                tell();
        }
        {
            std::lock_guard lock(m_mutex);
            m_ended = true;
        }
        tell();
    }
    void tell()
    {
        {
            // Taken so that a waiter between its check and its sleep does not miss this.
            std::lock_guard lock(m_mutex);
        }
        m_reachedCondition.notify_all();
        m_loop->wakeUp();
    }

    int m_fd;
    QAbstractEventDispatcher *m_loop;
    std::atomic<qint64> m_received{0};
    std::atomic<qint64> m_target{0};
    std::mutex m_mutex;
    std::condition_variable m_reachedCondition;
    bool m_ended = false;
    std::thread m_thread;
};

// A UniSock connected to a plain socket, with the counts a benchmark needs.
class UniSockEnd : public UniSockListener
{
public:
    UniSock sock;
    qint64 queued = 0;
    qint64 sent = 0;
    qint64 lines = 0;
    qint64 characters = 0;
    bool failed = false;
    std::function<void(QString &)> onLine;

    UniSockEnd() { sock.setListener(this); }

    // Connects to a plain listening socket on `port`.
    bool connectTo(int port, Waiter &waiter)
    {
        return sock.Connect(QStringLiteral("127.0.0.1"), port) &&
               waiter.until([this] { return sock.State() == UniSock::Connected || failed; }) &&
               !failed;
    }
    qint64 outstanding() const { return queued - sent; }

    void SendProgress(int bytesSent, int) override { sent += bytesSent; }
    void TextArrival(QString &text, int, bool) override
    {
        ++lines;
        characters += text.size();
        if (onLine)
            onLine(text);
    }
    void Error(qint16, QString &, int, const QString &, const QString &, int, bool &) override
    {
        failed = true;
    }
};

// UniSock or QTcpSocket connected to a plain socket: `plain` is the other end.
struct UniSockToPlain
{
    UniSockEnd end;
    int plain = -1;

    bool open(Waiter &waiter)
    {
        int port = 0;
        const int listener = listenLoopback(port);
        if (listener < 0)
            return false;
        const bool connected = end.connectTo(port, waiter);
        plain = connected ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
        ::close(listener);
        return plain >= 0;
    }
    ~UniSockToPlain()
    {
        end.sock.CloseSocket();
        if (plain >= 0)
            ::close(plain);
    }
};

struct QtToPlain
{
    QTcpSocket sock;
    int plain = -1;

    bool open()
    {
        int port = 0;
        const int listener = listenLoopback(port);
        if (listener < 0)
            return false;
        sock.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
        const bool connected = sock.waitForConnected(kWatchdogMs);
        plain = connected ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
        ::close(listener);
        return plain >= 0;
    }
    ~QtToPlain()
    {
        sock.abort();
        if (plain >= 0)
            ::close(plain);
    }
};

void setRate(benchmark::State &state, const char *name, double perIteration)
{
    state.counters[name] = benchmark::Counter(
        perIteration * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Bulk transfer

void bulkUniSock(benchmark::State &state)
{
    Waiter waiter;
    UniSockToPlain pair;
    if (!pair.open(waiter)) {
        state.SkipWithError("no loopback connection");
        return;
    }
    Sink sink(pair.plain);
    const QVariant block(QByteArray(kBlock, 'b'));
    UniSockEnd &end = pair.end;
    for (auto _ : state) {
        sink.expect(sink.received() + kBulkBytes);
        for (qint64 n = 0; n < kBulkBytes; n += kBlock) {
            end.queued += kBlock;
            end.sock.SendData(block);
            // At most a few blocks wait in memory, as a program streaming a file keeps them.
            if (end.outstanding() > 4 * kBlock &&
                !waiter.until([&] { return end.outstanding() <= kBlock || end.failed; }))
                break;
        }
        if (!waiter.until([&] { return sink.reached() || end.failed; }) || end.failed) {
            state.SkipWithError("the bytes did not arrive");
            break;
        }
    }
    setRate(state, "MB_per_s", kBulkBytes / 1e6);
}

void bulkQTcpSocket(benchmark::State &state)
{
    Waiter waiter;
    QtToPlain pair;
    if (!pair.open()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    Sink sink(pair.plain);
    const QByteArray block(kBlock, 'b');
    QTcpSocket &sock = pair.sock;
    for (auto _ : state) {
        sink.expect(sink.received() + kBulkBytes);
        for (qint64 n = 0; n < kBulkBytes; n += kBlock) {
            sock.write(block);
            if (sock.bytesToWrite() > 4 * kBlock &&
                !waiter.until([&] { return sock.bytesToWrite() <= kBlock; }))
                break;
        }
        if (!waiter.until([&] { return sink.reached(); })) {
            state.SkipWithError("the bytes did not arrive");
            break;
        }
    }
    setRate(state, "MB_per_s", kBulkBytes / 1e6);
}

void bulkBlockingPair(benchmark::State &state)
{
    PlainPair pair;
    if (!pair.open()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    Sink sink(pair.far);
    const QByteArray block(kBlock, 'b');
    for (auto _ : state) {
        sink.expect(sink.received() + kBulkBytes);
        for (qint64 n = 0; n < kBulkBytes; n += kBlock) {
            if (!sendAll(pair.near, block.constData(), block.size()))
                break;
        }
        sink.waitFor();
        if (!sink.reached()) {
            state.SkipWithError("the bytes did not arrive");
            break;
        }
    }
    setRate(state, "MB_per_s", kBulkBytes / 1e6);
}

// Text send: every line its own call, all of one iteration's lines in one turn of the loop.

void textSendUniSock(benchmark::State &state)
{
    Waiter waiter;
    UniSockToPlain pair;
    if (!pair.open(waiter)) {
        state.SkipWithError("no loopback connection");
        return;
    }
    Sink sink(pair.plain);
    const QString &text = lineText();
    UniSock &sock = pair.end.sock;
    for (auto _ : state) {
        sink.expect(sink.received() + kSendLines * kLineBytes);
        for (qint64 i = 0; i < kSendLines; ++i)
            sock.SendText(text);
        if (!waiter.until([&] { return sink.reached() || pair.end.failed; }) || pair.end.failed) {
            state.SkipWithError("the lines did not arrive");
            break;
        }
    }
    setRate(state, "lines_per_s", kSendLines);
    setRate(state, "MB_per_s", kSendLines * kLineBytes / 1e6);
}

void textSendQTcpSocket(benchmark::State &state)
{
    Waiter waiter;
    QtToPlain pair;
    if (!pair.open()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    Sink sink(pair.plain);
    const QByteArray line = lineBytes();
    QTcpSocket &sock = pair.sock;
    for (auto _ : state) {
        sink.expect(sink.received() + kSendLines * kLineBytes);
        for (qint64 i = 0; i < kSendLines; ++i)
            sock.write(line);
        if (!waiter.until([&] { return sink.reached(); })) {
            state.SkipWithError("the lines did not arrive");
            break;
        }
    }
    setRate(state, "lines_per_s", kSendLines);
    setRate(state, "MB_per_s", kSendLines * kLineBytes / 1e6);
}

// Text receive: a thread sends the lines of one iteration through a plain socket.

QByteArray receiveLines()
{
    return lineBytes().repeated(kReceiveBytes / kLineBytes);
}

void textReceiveUniSock(benchmark::State &state)
{
    Waiter waiter;
    UniSockToPlain pair;
    pair.end.sock.setMode(1);
    if (!pair.open(waiter)) {
        state.SkipWithError("no loopback connection");
        return;
    }
    const QByteArray lines = receiveLines();
    const qint64 count = lines.size() / kLineBytes;
    UniSockEnd &end = pair.end;
    for (auto _ : state) {
        const qint64 wanted = end.lines + count;
        std::thread writer([&] { sendAll(pair.plain, lines.constData(), lines.size()); });
        const bool arrived = waiter.until([&] { return end.lines >= wanted || end.failed; });
        writer.join();
        if (!arrived || end.failed) {
            state.SkipWithError("the lines did not arrive");
            break;
        }
    }
    if (end.characters != end.lines * (kLineBytes - 2))
        state.SkipWithError("a line came out wrong");
    setRate(state, "lines_per_s", static_cast<double>(count));
    setRate(state, "MB_per_s", lines.size() / 1e6);
}

void textReceiveQTcpSocket(benchmark::State &state)
{
    Waiter waiter;
    QtToPlain pair;
    if (!pair.open()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    const QByteArray lines = receiveLines();
    const qint64 count = lines.size() / kLineBytes;
    qint64 received = 0;
    qint64 characters = 0;
    QTcpSocket &sock = pair.sock;
    QObject::connect(&sock, &QTcpSocket::readyRead, &sock, [&] {
        char buffer[1024];
        while (sock.canReadLine()) {
            qint64 n = sock.readLine(buffer, sizeof buffer);
            // The text without its line end, as TextArrival gives it.
            while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r'))
                --n;
            const QString text = QString::fromUtf8(buffer, n);
            characters += text.size();
            ++received;
        }
    });
    for (auto _ : state) {
        const qint64 wanted = received + count;
        std::thread writer([&] { sendAll(pair.plain, lines.constData(), lines.size()); });
        const bool arrived = waiter.until([&] { return received >= wanted; });
        writer.join();
        if (!arrived) {
            state.SkipWithError("the lines did not arrive");
            break;
        }
    }
    if (characters != received * (kLineBytes - 2))
        state.SkipWithError("a line came out wrong");
    setRate(state, "lines_per_s", static_cast<double>(count));
    setRate(state, "MB_per_s", lines.size() / 1e6);
}

// Round trips: a line goes out from the benchmark's loop, the other end echoes it from its
// handler, and the iteration waits for the echo.

// A UniSock listener that hands its connection to `taker`, in text mode, echoing every line.
struct UniSockEchoPair
{
    UniSock listener;
    UniSockEnd server;
    UniSockEnd client;

    bool open(Waiter &waiter)
    {
        struct Handover : UniSockListener
        {
            UniSock *taker = nullptr;
            void ConnectionRequest(int requestId) override { taker->Accept(requestId); }
        } handover;
        handover.taker = &server.sock;
        listener.setListener(&handover);
        server.sock.setMode(1);
        server.onLine = [this](QString &text) { server.sock.SendText(text); };
        client.sock.setMode(1);
        const bool open =
            listener.Bind(0, QStringLiteral("127.0.0.1")) && listener.Listen() &&
            client.connectTo(listener.LocalPort(), waiter) &&
            waiter.until([this] { return server.sock.State() == UniSock::Connected; });
        listener.CloseSocket();
        listener.setListener(nullptr);
        return open;
    }
};

void roundTripUniSock(benchmark::State &state)
{
    Waiter waiter;
    UniSockEchoPair pair;
    if (!pair.open(waiter)) {
        state.SkipWithError("no loopback connection");
        return;
    }
    const QString ping = QStringLiteral("ping");
    UniSockEnd &client = pair.client;
    for (auto _ : state) {
        const qint64 wanted = client.lines + 1;
        client.sock.SendText(ping);
        if (!waiter.until([&] { return client.lines == wanted || client.failed; }) ||
            client.failed) {
            state.SkipWithError("no echo");
            break;
        }
    }
    setRate(state, "round_trips_per_s", 1);
}

void roundTripQTcpSocket(benchmark::State &state)
{
    Waiter waiter;
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost)) {
        state.SkipWithError("cannot listen");
        return;
    }
    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
    if (!client.waitForConnected(kWatchdogMs) || !server.waitForNewConnection(kWatchdogMs)) {
        state.SkipWithError("no loopback connection");
        return;
    }
    QTcpSocket *echo = server.nextPendingConnection();
    QObject::connect(echo, &QTcpSocket::readyRead, echo, [echo] {
        while (echo->canReadLine())
            echo->write(echo->readLine());
    });
    qint64 echoes = 0;
    QObject::connect(&client, &QTcpSocket::readyRead, &client, [&] {
        while (client.canReadLine()) {
            client.readLine();
            ++echoes;
        }
    });
    const QByteArray ping("ping\r\n");
    for (auto _ : state) {
        const qint64 wanted = echoes + 1;
        client.write(ping);
        if (!waiter.until([&] { return echoes == wanted; })) {
            state.SkipWithError("no echo");
            break;
        }
    }
    setRate(state, "round_trips_per_s", 1);
}

void roundTripBlockingPair(benchmark::State &state)
{
    PlainPair pair;
    if (!pair.open()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    for (const int fd : {pair.near, pair.far}) {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    // Echoes whole lines until the other end closes.
    std::thread echo([fd = pair.far] {
        QByteArray pending;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            pending.append(buffer, n);
            const qsizetype end = pending.lastIndexOf('\n');
            if (end >= 0) {
                if (!sendAll(fd, pending.constData(), end + 1))
                    return;
                pending.remove(0, end + 1);
            }
        }
    });
    const QByteArray ping("ping\r\n");
    char buffer[64];
    for (auto _ : state) {
        qint64 got = 0;
        if (!sendAll(pair.near, ping.constData(), ping.size()))
            break;
        while (got < ping.size()) {
            const ssize_t n = ::recv(pair.near, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            got += n;
        }
        if (got != ping.size()) {
            state.SkipWithError("no echo");
            break;
        }
    }
    ::shutdown(pair.near, SHUT_RDWR);
    echo.join();
    setRate(state, "round_trips_per_s", 1);
}

void registerAll()
{
    const std::pair<const char *, void (*)(benchmark::State &)> cases[] = {
        {"bulk/UniSock", bulkUniSock},
        {"bulk/QTcpSocket", bulkQTcpSocket},
        {"bulk/blocking_pair", bulkBlockingPair},
        {"text_send/UniSock", textSendUniSock},
        {"text_send/QTcpSocket", textSendQTcpSocket},
        {"text_receive/UniSock", textReceiveUniSock},
        {"text_receive/QTcpSocket", textReceiveQTcpSocket},
        {"round_trip/UniSock", roundTripUniSock},
        {"round_trip/QTcpSocket", roundTripQTcpSocket},
        {"round_trip/blocking_pair", roundTripBlockingPair},
    };
    for (const auto &[name, function] : cases)
        benchmark::RegisterBenchmark(name, function)->UseRealTime()->Unit(benchmark::kMicrosecond);
}

} // namespace

int main(int argc, char **argv)
{
    // Both socket classes deliver through the event loop of their thread.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
