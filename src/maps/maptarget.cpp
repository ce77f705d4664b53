#include "maps/maptarget.h"

#include "feed/listorder.h"

bool isRowNumber(const QString &t)
{
    bool isNumber = false;
    t.toDouble(&isNumber);
    return isNumber;
}

MapTarget mapTarget(const QString &t, const QStringList &byText, const QStringList &byReply,
                    const QString &order, int focusedRow)
{
    if (t == QLatin1String("N")) {
        if (byReply.isEmpty())
            return {{}, QStringLiteral("Nessun evento da mostrare sulla mappa")};
        return {byReply.first(), {}};
    }
    const int row = isRowNumber(t) ? qRound(t.toDouble()) : focusedRow;
    if (row < 0)
        return {{}, QStringLiteral("Nessuna riga scelta nell'elenco degli eventi")};
    const std::optional<QString> line = lineForRow(byText, byReply, order, row);
    if (!line)
        return {{}, QStringLiteral("La riga %1 non è più nell'elenco degli eventi").arg(row + 1)};
    return {*line, {}};
}
