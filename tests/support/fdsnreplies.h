#pragma once

#include <QByteArray>

/// Canned FDSN text replies for tests.
namespace fdsnreplies {

inline const QByteArray kHeader =
    "#EventID|Time|Latitude|Longitude|Depth/Km|Author|Catalog|Contributor|ContributorID|"
    "MagType|Magnitude|MagAuthor|EventLocationName\n";

/// The EventID of a test event: the digits of its time and magnitude, so that events of other
/// times or magnitudes are other events.
inline QByteArray eventId(const char *time, const char *mag)
{
    QByteArray id;
    for (const char *c : {time, mag}) {
        for (; *c; ++c) {
            if (*c >= '0' && *c <= '9')
                id += *c;
        }
    }
    return id.isEmpty() ? QByteArray("1") : id;
}

/// One event line at 42.6775 13.2575, depth 9.2, magnitude type ML.
inline QByteArray eventLine(const char *time, const char *mag, const char *place)
{
    return eventId(time, mag) + "|" + time + "|42.6775|13.2575|9.2|AUTH||||ML|" + mag + "|AUTH|" +
           place + "\n";
}

/// Three events, newest first as the service sends them.
inline QByteArray threeEvents()
{
    return kHeader + eventLine("2016-05-24T08:40:17.15", "2.3", "3 km NE Norcia (PG)") +
           eventLine("2016-05-24T07:00:00.00", "3.1", "Costa Calabra") +
           eventLine("2016-05-23T22:10:05.00", "2.0", "Zagarolo (RM)");
}

} // namespace fdsnreplies
