#include "maps/maptarget.h"

MapTarget mapTarget(const MapRequest &request, const QList<Event> &listed,
                    const QList<qsizetype> &textOrder, ListOrder order, int focusedRow)
{
    if (request.kind == MapRequest::Kind::Newest) {
        if (listed.isEmpty())
            return {{}, QStringLiteral("Nessun evento da mostrare sulla mappa")};
        return {listed.first(), {}};
    }
    const int row = request.kind == MapRequest::Kind::GroupRow ? request.row : focusedRow;
    if (row < 0)
        return {{}, QStringLiteral("Nessuna riga scelta nell'elenco degli eventi")};
    const std::optional<qsizetype> at = replyIndexForRow(listed.size(), textOrder, order, row);
    if (!at)
        return {{}, QStringLiteral("La riga %1 non è più nell'elenco degli eventi").arg(row + 1)};
    return {listed.at(*at), {}};
}
