#pragma once

#include <QString>
#include <QStringList>

/// The event line a map display shows, or why there is none.
struct MapTarget
{
    QString line;    ///< the event line; empty on failure
    QString failure; ///< empty on success
};

/// True when `t` reads as a number: the group command's row position.
bool isRowNumber(const QString &t);

/// Which event line `GH` shows for `t`: "N" the newest of the last reply (the first line in
/// reply order); a number that row of the visible list; anything else the focused row
/// (`focusedRow`, -1 for none). A row is mapped back to its hidden line as the visible list was
/// built from the lists for the order named `order` ("Normale" or "Decrescente").
MapTarget mapTarget(const QString &t, const QStringList &byText, const QStringList &byReply,
                    const QString &order, int focusedRow);
