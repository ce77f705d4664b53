#pragma once

#include "feed/event.h"
#include "feed/listorder.h"

#include <QList>
#include <QString>

#include <optional>

/// Which event a map display is asked to show.
struct MapRequest
{
    enum class Kind
    {
        Newest,   ///< the newest event of the last reply
        Focused,  ///< the event of the focused row
        GroupRow, ///< the event of `row`, added to the group without being shown
        GroupEnd, ///< the group collected so far, with the event of the focused row
    };

    Kind kind = Kind::Focused;
    int row = -1; ///< GroupRow only: the row of the visible list

    static MapRequest newest() { return {Kind::Newest}; }
    static MapRequest focused() { return {Kind::Focused}; }
    static MapRequest groupRow(int row) { return {Kind::GroupRow, row}; }
    static MapRequest groupEnd() { return {Kind::GroupEnd}; }
};

/// The event a map display shows, or why there is none.
struct MapTarget
{
    std::optional<Event> event; ///< none on failure
    QString failure;            ///< empty on success
};

/// Which event `GH` shows for `request`: the newest of the last reply (the first of `listed`,
/// the listed events in reply order), the row a group row names, or else the focused row
/// (`focusedRow`, -1 for none). A row is found as the visible list shows the events in
/// `order`, `textOrder` being their text order (see textOrderIndices).
MapTarget mapTarget(const MapRequest &request, const QList<Event> &listed,
                    const QList<qsizetype> &textOrder, ListOrder order, int focusedRow);
