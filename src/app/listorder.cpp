/*
 * Maps the hidden lists to List1's rows and back. Order "Normale" uses the reply-ordered list as
 * it is; any other order uses the text-ordered list reversed, so row and line index mirror each
 * other.
 */
#include "listorder.h"

#include "eventline.h"

namespace {

bool inReplyOrder(const QString &order)
{
    return order == QLatin1String("Normale");
}

} // namespace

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
    // With three lines in byText, row 0 is index 2 and row 2 is index 0.
    const qsizetype at = inReplyOrder(order) ? row : byText.size() - 1 - row;
    if (row < 0 || at < 0 || at >= source.size())
        return std::nullopt;
    return source.at(at);
}
