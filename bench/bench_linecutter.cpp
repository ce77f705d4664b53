// How the time to receive text lines grows with their length: a line of 5 MB and one of 50 MB,
// arriving piece by piece, should take ten times as long, not a hundred. Measured on the line
// cutter alone, fed as the socket class feeds it, and through a UniSock in text mode on loopback;
// the last case sends many short lines at once, each of which leaves the receive buffer in turn.
#include "unisock/codec/linecutter.h"
#include "unisock/unisock.h"
#include "unisock/unisocklistener.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <thread>

namespace {

// What one read of a loopback socket typically brings.
constexpr qsizetype kArrival = 64 * 1024;
// The longest any one run through the event loop may take before it gives up.
constexpr int kWatchdogMs = 300000;

// The cutter alone: a line of range(0) MB comes in arrivals of 64 KB; after each one the buffer
// is cut again, resuming where the last search ended, as UniSock does.
void cutterLongLine(benchmark::State &state)
{
    const qsizetype size = state.range(0) << 20;
    const QByteArray arrival(kArrival, 'x');
    for (auto _ : state) {
        QByteArray buffer;
        qsizetype searched = 0;
        qsizetype lines = 0;
        for (qsizetype sent = 0; sent < size; sent += kArrival) {
            buffer.append(arrival);
            const LineCut cut = cutReceivedLines(buffer, searched);
            searched = cut.searched;
            lines += cut.lines.size();
        }
        buffer.append('\n');
        const LineCut cut = cutReceivedLines(buffer, searched);
        lines += cut.lines.size();
        if (lines != 1 || cut.lines.first().text.size() != size)
            state.SkipWithError("the line did not come out whole");
    }
    state.SetBytesProcessed(state.iterations() * size);
}

// Collects what a connection in text mode hands out.
class LineCounter : public UniSockListener
{
public:
    qint64 characters = 0;
    qint64 lines = 0;
    QEventLoop *loop = nullptr;
    qint64 linesWanted = 0;

    void ConnectionRequest(int requestId) override { m_taker->Accept(requestId); }
    void TextArrival(QString &text, int, bool) override
    {
        characters += text.size();
        if (++lines == linesWanted && loop)
            loop->quit();
    }
    void takeInto(UniSock *taker) { m_taker = taker; }

private:
    UniSock *m_taker = nullptr;
};

// A connected pair on loopback: `sock` (a UniSock in text mode) and the plain socket `peer`.
struct LoopbackPair
{
    UniSock listener;
    UniSock sock;
    LineCounter listenerEvents;
    LineCounter events;
    int peer = -1;

    bool open()
    {
        listenerEvents.takeInto(&sock);
        listener.setListener(&listenerEvents);
        sock.setListener(&events);
        sock.setMode(1);
        if (!listener.Bind(0, QStringLiteral("127.0.0.1")) || !listener.Listen())
            return false;
        peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<quint16>(listener.LocalPort()));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(peer, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0)
            return false;
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (sock.State() == UniSock::Connected)
                loop.quit();
        });
        poll.start(1);
        QTimer::singleShot(kWatchdogMs, &loop, &QEventLoop::quit);
        loop.exec();
        return sock.State() == UniSock::Connected;
    }
    ~LoopbackPair()
    {
        if (peer >= 0)
            ::close(peer);
    }

    // Sends `bytes` from another thread while the event loop here hands out `lines` lines.
    bool transfer(const QByteArray &bytes, qint64 lines)
    {
        events.lines = 0;
        events.characters = 0;
        events.linesWanted = lines;
        QEventLoop loop;
        events.loop = &loop;
        std::thread writer([this, &bytes] {
            for (qsizetype sent = 0; sent < bytes.size();) {
                const ssize_t n = ::send(peer, bytes.constData() + sent,
                                         std::min(kArrival, bytes.size() - sent), MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                sent += n;
            }
        });
        QTimer::singleShot(kWatchdogMs, &loop, &QEventLoop::quit);
        loop.exec();
        writer.join();
        events.loop = nullptr;
        return events.lines == lines;
    }
};

// One line of range(0) MB through a UniSock in text mode.
void socketLongLine(benchmark::State &state)
{
    const qsizetype size = state.range(0) << 20;
    LoopbackPair pair;
    if (!pair.open()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    QByteArray line(size, 'x');
    line.append('\n');
    for (auto _ : state) {
        if (!pair.transfer(line, 1) || pair.events.characters != size)
            state.SkipWithError("the line did not come out whole");
    }
    state.SetBytesProcessed(state.iterations() * size);
}

// range(0) MB of 16-byte lines through a UniSock in text mode.
void socketShortLines(benchmark::State &state)
{
    const qsizetype size = state.range(0) << 20;
    constexpr qsizetype kLine = 16;
    LoopbackPair pair;
    if (!pair.open()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    QByteArray one(kLine - 1, 'x');
    one.append('\n');
    const QByteArray lines = one.repeated(size / kLine);
    for (auto _ : state) {
        if (!pair.transfer(lines, size / kLine))
            state.SkipWithError("not every line came out");
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.SetItemsProcessed(state.iterations() * (size / kLine));
}

} // namespace

BENCHMARK(cutterLongLine)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(socketLongLine)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(socketShortLines)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    // The socket class delivers through the event loop of its thread.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
