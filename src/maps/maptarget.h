#pragma once

#include "feed/event.h"
#include "feed/listorder.h"

#include <QList>
#include <QString>

#include <optional>

/// The event a map display shows, or why there is none.
struct MapTarget
{
    std::optional<Event> event; ///< none on failure
    QString failure;            ///< empty on success
};

/// True when `t` reads as a number: the group command's row position.
bool isRowNumber(const QString &t);

/// Which event `GH` shows for `t`: "N" the newest of the last reply (the first of `listed`, the
/// listed events in reply order); a number that row of the visible list; anything else the
/// focused row (`focusedRow`, -1 for none). A row is found as the visible list shows the
/// events in `order`, `textOrder` being their text order (see textOrderIndices).
MapTarget mapTarget(const QString &t, const QList<Event> &listed, const QList<qsizetype> &textOrder,
                    ListOrder order, int focusedRow);
