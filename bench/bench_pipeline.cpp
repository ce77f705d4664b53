// A refresh from the reply's bytes to the rows of the visible list, beside the least any reader
// of the reply must do: find its lines and their "|" fields. Replies of 200 to 100,000 events
// with INGV's own place names (brackets, apostrophes, accents), fourteen columns, newest first.
#include "feed/eventline.h"
#include "feed/listorder.h"
#include "feed/refreshcycle.h"
#include "replies.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <benchmark/benchmark.h>

#include <climits>
#include <optional>

namespace {

using benchreplies::reply;

// The floor: the reply's lines and their fields as views, nothing copied or converted.
void splitFloor(benchmark::State &state)
{
    const QByteArray bytes = reply(int(state.range(0)));
    for (auto _ : state) {
        qsizetype fields = 0;
        const QByteArrayView all(bytes);
        for (qsizetype from = 0; from < all.size();) {
            qsizetype end = all.indexOf('\n', from);
            if (end < 0)
                end = all.size();
            const QByteArrayView line = all.sliced(from, end - from);
            for (qsizetype at = 0;;) {
                const qsizetype bar = line.indexOf('|', at);
                benchmark::DoNotOptimize(line.sliced(at, (bar < 0 ? line.size() : bar) - at));
                ++fields;
                if (bar < 0)
                    break;
                at = bar + 1;
            }
            from = end + 1;
        }
        benchmark::DoNotOptimize(fields);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// What a refresh does with the reply, as the program does it: the body decoded, read (away from
// the window's thread in the program), the text-ordered list made and the rows built. The
// program lets go of a reply's lists on its reading thread after the next reply has replaced
// them, outside any refresh: here they are let go of with the clock stopped.
void pipeline(benchmark::State &state)
{
    const QByteArray bytes = reply(int(state.range(0)));
    const QString noFilter = filterWord(QString());
    for (auto _ : state) {
        // Past 20,000 events the program lists no more; here every one is read, to show growth.
        std::optional<ReadReply> read = readReply(QString::fromUtf8(bytes), noFilter, INT_MAX);
        benchmark::DoNotOptimize(read->parsed.listed.size());
        state.PauseTiming();
        read.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

} // namespace

BENCHMARK(splitFloor)->Arg(200)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(pipeline)->Arg(200)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
