#pragma once

#include <QString>
#include <QStringList>

#include <optional>

/// The order of the visible list: the reply's (newest first), or text order read backwards
/// (the strongest first, as the magnitude leads the line).
enum class ListOrder
{
    Normal,
    Descending,
};

/// The caption the ordering menu shows for `order`: "Normale", "Decrescente".
QString listOrderCaption(ListOrder order);

/// The other order: what the ordering menu switches to.
ListOrder otherOrder(ListOrder order);

/// `lines` in ascending text order with letter case ignored; equal lines keep their order.
QStringList textOrder(const QStringList &lines);

/// The positions in `lines` of the lines of textOrder(lines), in that order.
QList<qsizetype> textOrderIndices(const QStringList &lines);

/// The position in reply order of the event shown in row `row` of the visible list, for
/// `count` events whose text order is `textOrder` (from textOrderIndices); nothing outside.
std::optional<qsizetype> replyIndexForRow(qsizetype count, const QList<qsizetype> &textOrder,
                                          ListOrder order, int row);

/// The rows of the visible list from the hidden lists: in reply order for ListOrder::Normal,
/// else from the text-ordered list read backwards (strongest first).
QStringList listRows(const QStringList &byText, const QStringList &byReply, ListOrder order);

/// The event line shown in row `row` of the visible list built by listRows with the same
/// lists and order; nothing when the row lies outside the hidden list.
std::optional<QString> lineForRow(const QStringList &byText, const QStringList &byReply,
                                  ListOrder order, int row);
