#include "feed/listorder.h"

#include "feed/eventline.h"

#include <algorithm>

namespace {

bool inReplyOrder(const QString &order)
{
    return order == QLatin1String("Normale");
}

} // namespace

QList<qsizetype> textOrderIndices(const QStringList &lines)
{
    // Fold the case once per line rather than once per comparison.
    QList<std::pair<QString, qsizetype>> keys;
    keys.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        keys.append({lines.at(i).toCaseFolded(), i});
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<qsizetype> order;
    order.reserve(lines.size());
    for (const auto &key : keys)
        order.append(key.second);
    return order;
}

QStringList textOrder(const QStringList &lines)
{
    QStringList sorted;
    sorted.reserve(lines.size());
    for (const qsizetype i : textOrderIndices(lines))
        sorted.append(lines.at(i));
    return sorted;
}

std::optional<qsizetype> replyIndexForRow(qsizetype count, const QList<qsizetype> &textOrder,
                                          const QString &order, int row)
{
    const qsizetype at = inReplyOrder(order) ? row : count - 1 - row;
    if (row < 0 || at < 0 || at >= count)
        return std::nullopt;
    return inReplyOrder(order) ? at : textOrder.at(at);
}

QStringList listRows(const QStringList &byText, const QStringList &byReply, const QString &order)
{
    QStringList rows;
    if (inReplyOrder(order)) {
        rows.reserve(byReply.size());
        for (const QString &line : byReply)
            rows.append(listRow(line));
    } else {
        rows.reserve(byText.size());
        for (auto line = byText.crbegin(); line != byText.crend(); ++line)
            rows.append(listRow(*line));
    }
    return rows;
}

std::optional<QString> lineForRow(const QStringList &byText, const QStringList &byReply,
                                  const QString &order, int row)
{
    const QStringList &source = inReplyOrder(order) ? byReply : byText;
    const qsizetype at = inReplyOrder(order) ? row : byText.size() - 1 - row;
    if (row < 0 || at < 0 || at >= source.size())
        return std::nullopt;
    return source.at(at);
}
