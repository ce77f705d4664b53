#include "feed/listorder.h"

#include "feed/eventline.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

bool inReplyOrder(const QString &order)
{
    return order == QLatin1String("Normale");
}

} // namespace

namespace {

// What QString::toCaseFolded() makes of each Latin-1 character; 0 where it makes more than one.
const std::array<char16_t, 256> &latin1Folds()
{
    static const std::array<char16_t, 256> folds = [] {
        std::array<char16_t, 256> table{};
        for (char16_t c = 0; c < 256; ++c) {
            const QString folded = QString(QChar(c)).toCaseFolded();
            table[c] = folded.size() == 1 ? folded.at(0).unicode() : 0;
        }
        return table;
    }();
    return folds;
}

// Appends `line` case folded, as QString::toCaseFolded() folds it: a table look-up per
// character for Latin-1 text, which is what the list holds.
void appendCaseFolded(std::u16string &out, const QString &line)
{
    const std::array<char16_t, 256> &folds = latin1Folds();
    const char16_t *from = reinterpret_cast<const char16_t *>(line.utf16());
    const size_t start = out.size();
    out.resize(start + size_t(line.size()));
    char16_t *to = out.data() + start;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t c = from[i];
        if (c >= 256 || (folds[c] == 0 && c != 0)) {
            const QString folded = line.toCaseFolded();
            out.resize(start);
            out.append(reinterpret_cast<const char16_t *>(folded.utf16()), size_t(folded.size()));
            return;
        }
        to[i] = folds[c];
    }
}

// The first units at which two keys' texts are compared as numbers.
constexpr qsizetype kHeadUnits = 16;

// A line's place in the text order: its first sixteen UTF-16 units, case folded, packed four
// to a number, so that comparing the numbers compares those units; where its folded text
// stands in the buffer of all of them.
struct OrderKey
{
    std::array<quint64, kHeadUnits / 4> head{};
    qsizetype at = 0;
    qsizetype size = 0;
    qsizetype index = 0;
};

quint64 packedUnits(QStringView text, qsizetype from)
{
    quint64 packed = 0;
    for (qsizetype i = from; i < from + 4; ++i)
        packed = packed << 16 | (i < text.size() ? text.at(i).unicode() : 0u);
    return packed;
}

// Compares UTF-16 units from `from` on, as QString's operator< does; equal runs are passed four
// units at a time.
int compareUnits(QStringView a, QStringView b, qsizetype from)
{
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t *x = a.utf16();
    const char16_t *y = b.utf16();
    qsizetype i = std::min(from, n);
    for (; i + 4 <= n; i += 4) {
        quint64 u = 0;
        quint64 v = 0;
        std::memcpy(&u, x + i, sizeof u);
        std::memcpy(&v, y + i, sizeof v);
        if (u != v)
            break;
    }
    for (; i < n; ++i) {
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

} // namespace

QList<qsizetype> textOrderIndices(const QStringList &lines)
{
    // Fold the case once per line rather than once per comparison, into one buffer.
    std::u16string folded;
    folded.reserve(
        size_t(std::accumulate(lines.begin(), lines.end(), qsizetype(0),
                               [](qsizetype n, const QString &l) { return n + l.size(); })));
    std::vector<OrderKey> keys(size_t(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        OrderKey &key = keys[size_t(i)];
        key.index = i;
        key.at = qsizetype(folded.size());
        appendCaseFolded(folded, lines.at(i));
        key.size = qsizetype(folded.size()) - key.at;
    }
    const auto textOf = [&folded](const OrderKey &key) {
        return QStringView(folded.data() + key.at, key.size);
    };
    for (OrderKey &key : keys) {
        for (size_t word = 0; word < key.head.size(); ++word)
            key.head[word] = packedUnits(textOf(key), qsizetype(word) * 4);
    }
    // Equal heads leave it to the rest of the texts; equal texts keep the order of the lines.
    std::sort(keys.begin(), keys.end(), [&textOf](const OrderKey &a, const OrderKey &b) {
        if (a.head != b.head)
            return a.head < b.head;
        const int byText = compareUnits(textOf(a), textOf(b), kHeadUnits);
        return byText != 0 ? byText < 0 : a.index < b.index;
    });
    QList<qsizetype> order;
    order.reserve(lines.size());
    for (const OrderKey &key : keys)
        order.append(key.index);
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
