// How long a reply of many events takes from text to the rows of the visible list: parsing,
// the text-ordered hidden list and the rows in both orders.
#include "feed/eventline.h"
#include "feed/listorder.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {

QString reply(int events)
{
    static const char *places[] = {"3 km NE Norcia (PG)", "Costa Calabra sud occidentale (Cosenza)",
                                   "Zagarolo (RM)", "Citta' di Castello (PG)", "L'Aquila (AQ)"};
    QString text = QStringLiteral("#EventID|Time|Latitude|Longitude|Depth/Km|Author|Catalog|"
                                  "Contributor|ContributorID|MagType|Magnitude|MagAuthor|"
                                  "EventLocationName|EventType\n");
    for (int i = 0; i < events; ++i) {
        text +=
            QStringLiteral("%1|2026-12-%2T%3:%4:17.150000|42.6775|13.2575|9.2|SURVEY-INGV||||ML|"
                           "%5|--|%6|earthquake\n")
                .arg(44000000 + i)
                .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                .arg(i % 24, 2, 10, QLatin1Char('0'))
                .arg(i % 60, 2, 10, QLatin1Char('0'))
                .arg(2.0 + (i % 30) / 10.0, 0, 'f', 1)
                .arg(QLatin1String(places[i % 5]));
    }
    return text;
}

void refreshToRows(benchmark::State &state)
{
    const QString text = reply(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const ParsedReply parsed = parseReply(normaliseReplyText(text), filterWord(QString()));
        const QStringList byText = textOrder(parsed.lines);
        benchmark::DoNotOptimize(listRows(byText, parsed.lines, QStringLiteral("Normale")));
        benchmark::DoNotOptimize(listRows(byText, parsed.lines, QStringLiteral("Decrescente")));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(refreshToRows)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
