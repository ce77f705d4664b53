#pragma once

#include <QString>
#include <QStringList>

#include <optional>

/// `lines` in ascending text order with letter case ignored; equal lines keep their order.
QStringList textOrder(const QStringList &lines);

/// The rows of the visible list from the hidden lists: in reply order for the order
/// "Normale", else from the text-ordered list read backwards (strongest first).
QStringList listRows(const QStringList &byText, const QStringList &byReply, const QString &order);

/// The event line shown in row `row` of the visible list built by listRows with the same
/// lists and order; nothing when the row lies outside the hidden list.
std::optional<QString> lineForRow(const QStringList &byText, const QStringList &byReply,
                                  const QString &order, int row);
