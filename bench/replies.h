// Replies of the FDSN event service as INGV sends them, for the benchmarks: fourteen columns,
// INGV's own place names (brackets, apostrophes, accents), newest first.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QTimeZone>

#include <cstdlib>
#include <iterator>

namespace benchreplies {

// Each event draws its place with std::rand() % std::size(kPlaces), so any entry can appear and a
// new entry joins the draw with no other change.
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
inline QByteArray reply(int events)
{
    // The header has thirteen '|' separators, as does each event line built below, so every line
    // has the same fourteen fields.
    QByteArray text = "#EventID|Time|Latitude|Longitude|Depth/Km|Author|Catalog|Contributor|"
                      "ContributorID|MagType|Magnitude|MagAuthor|EventLocationName|EventType\n";
    // Only a capacity hint of about 140 bytes a line; longer lines just make the array grow. The
    // qsizetype cast keeps large counts from overflowing int.
    text.reserve(qsizetype(events) * 140);
    // A fixed newest time makes a reply depend only on `events`.
    const QDateTime newest(QDate(2026, 12, 13), QTime(6, 0), QTimeZone::utc());
    // `events` must be above zero. For 1000 events: 1728000 / 1000 = 1728 seconds between events,
    // so the oldest is 999 * 1728 seconds before the newest.
    const qint64 step = 20LL * 24 * 3600 / events;
    // The fixed seed gives the same draws on every call. It also resets the global rand() sequence
    // for the rest of the process.
    std::srand(1);
    for (int i = 0; i < events; ++i) {
        // i = 0 is the newest time, and each later line is older, so the reply is newest first.
        const QDateTime time = newest.addSecs(-step * i);
        // 10..49 tenths, so magnitudes run from 1.0 to 4.9.
        const int tenths = 10 + std::rand() % 40;
        // IDs fall as i grows: the oldest line gets 44100001. Every seventh line, from the first,
        // gets "Md". Latitude is 36.50..46.49, longitude 7.00..17.99, depth 0.0..39.9 km. The time
        // has a six-digit fraction from 100000 to 999999.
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

} // namespace benchreplies
