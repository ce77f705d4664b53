#include "maps/maptarget.h"

bool isRowNumber(const QString &t)
{
    bool isNumber = false;
    t.toDouble(&isNumber);
    return isNumber;
}

MapTarget mapTarget(const QString &t, const QList<Event> &listed, const QList<qsizetype> &textOrder,
                    ListOrder order, int focusedRow)
{
    if (t == QLatin1String("N")) {
        if (listed.isEmpty())
            return {{}, QStringLiteral("Nessun evento da mostrare sulla mappa")};
        return {listed.first(), {}};
    }
    const int row = isRowNumber(t) ? qRound(t.toDouble()) : focusedRow;
    if (row < 0)
        return {{}, QStringLiteral("Nessuna riga scelta nell'elenco degli eventi")};
    const std::optional<qsizetype> at = replyIndexForRow(listed.size(), textOrder, order, row);
    if (!at)
        return {{}, QStringLiteral("La riga %1 non è più nell'elenco degli eventi").arg(row + 1)};
    return {listed.at(*at), {}};
}
