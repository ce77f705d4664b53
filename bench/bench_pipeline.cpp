// A refresh from the reply's bytes to the rows of the visible list, beside the least any reader
// of the reply must do: find its lines and their "|" fields. Replies of 200 to 100,000 events
// with INGV's own place names (brackets, apostrophes, accents), fourteen columns, newest first.
#include "app/refreshcycle.h"
#include "feed/eventline.h"
#include "feed/listorder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdlib>

namespace {

constexpr const char *kPlaces[] = {
    "3 km NE Norcia (PG)",
    "Campi Flegrei (NA)",
    "Isole Eolie (ME)",
    "5 km SW Montereale (AQ)",
    "2 km W Adrano (CT)",
    "Costa Marchigiana Pesarese (Pesaro-Urbino)",
    "Mar Tirreno Meridionale (MARE)",
    "2 km N Amatrice (RI)",
    "Costa Calabra nord-occidentale (Cosenza)",
    "4 km NE Modigliana (FC)",
    "3 km S Cavazzo Carnico (UD)",
    "Visso (MC)",
    "Mar Ionio (MARE)",
    "3 km NW Potenza (PZ)",
    "Gubbio (PG)",
    "Stretto di Messina (Reggio di Calabria)",
    "Mar Adriatico Centrale (MARE)",
    "Castelnuovo di Garfagnana (LU)",
    "San Leucio del Sannio (BN)",
    "Pieve Santo Stefano (AR)",
    "Acquasanta Terme (AP)",
    "Mar Ligure Centrale (MARE)",
    "1 km E Citta' di Castello (PG)",
    "L'Aquila (AQ)",
    "4 km SE Sant'Angelo dei Lombardi (AV)",
    "2 km S Forli' (FC)",
    "Reggio nell'Emilia (RE)",
    "Cefalu' (PA)",
    "5 km N Sant'Agata de' Goti (BN)",
    "Canale d'Otranto (MARE)",
};

// A reply of `events` events, one every so often over the last twenty days, newest first.
QByteArray reply(int events)
{
    QByteArray text = "#EventID|Time|Latitude|Longitude|Depth/Km|Author|Catalog|Contributor|"
                      "ContributorID|MagType|Magnitude|MagAuthor|EventLocationName|EventType\n";
    text.reserve(qsizetype(events) * 140);
    const QDateTime newest(QDate(2026, 12, 13), QTime(6, 0), QTimeZone::utc());
    const qint64 step = 20LL * 24 * 3600 / events;
    std::srand(1);
    for (int i = 0; i < events; ++i) {
        const QDateTime time = newest.addSecs(-step * i);
        const int tenths = 10 + std::rand() % 40;
        text += QByteArray::number(44100000 + events - i) + '|' +
                time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '.' +
                QByteArray::number(100000 + std::rand() % 900000) + '|' +
                QByteArray::number(36.5 + (std::rand() % 1000) / 100.0, 'f', 4) + '|' +
                QByteArray::number(7.0 + (std::rand() % 1100) / 100.0, 'f', 4) + '|' +
                QByteArray::number((std::rand() % 400) / 10.0, 'f', 1) + "|SURVEY-INGV||||" +
                (i % 7 == 0 ? "Md" : "ML") + '|' + QByteArray::number(tenths / 10.0, 'f', 1) +
                "|--|" + kPlaces[std::rand() % std::size(kPlaces)] + "|earthquake\n";
    }
    return text;
}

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
// the window's thread in the program), the text-ordered list made and the rows built.
void pipeline(benchmark::State &state)
{
    const QByteArray bytes = reply(int(state.range(0)));
    const QString noFilter = filterWord(QString());
    for (auto _ : state) {
        // Past 20,000 events the program lists no more; here every one is read, to show growth.
        const ReadReply read = readReply(QString::fromUtf8(bytes), noFilter, INT_MAX);
        QStringList byText;
        byText.reserve(read.textOrder.size());
        for (const qsizetype i : read.textOrder)
            byText.append(read.parsed.lines.at(i));
        benchmark::DoNotOptimize(
            listRows(byText, read.parsed.lines, QStringLiteral("Normale")).size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

} // namespace

BENCHMARK(splitFloor)->Arg(200)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(pipeline)->Arg(200)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
