#pragma once

#include <QByteArray>

/// Canned FDSN text replies for tests.
namespace fdsnreplies {

inline const QByteArray kHeader =
    "#EventID|Time|Latitude|Longitude|Depth/Km|Author|Catalog|Contributor|ContributorID|"
    "MagType|Magnitude|MagAuthor|EventLocationName\n";

/// One event line at 42.6775 13.2575, depth 9.2, magnitude type ML.
inline QByteArray eventLine(const char *time, const char *mag, const char *place)
{
    return QByteArray("1|") + time + "|42.6775|13.2575|9.2|AUTH||||ML|" + mag + "|AUTH|" + place +
           "\n";
}

} // namespace fdsnreplies
