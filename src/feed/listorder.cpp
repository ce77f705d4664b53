#include "feed/listorder.h"

#include "feed/eventline.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <vector>

QString listOrderCaption(ListOrder order)
{
    return order == ListOrder::Normal ? QStringLiteral("Normale") : QStringLiteral("Decrescente");
}

ListOrder otherOrder(ListOrder order)
{
    return order == ListOrder::Normal ? ListOrder::Descending : ListOrder::Normal;
}

namespace {

bool inReplyOrder(ListOrder order)
{
    return order == ListOrder::Normal;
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

// True when every character of `line` is Latin-1 and folds to one character, so that the table
// folds it as QString::toCaseFolded() does: what the list holds.
bool foldsByTable(QStringView line)
{
    // Most lines are ASCII, which a pass over the units, four at a time, tells.
    const char16_t *units = line.utf16();
    quint64 any = 0;
    qsizetype i = 0;
    for (; i + 4 <= line.size(); i += 4) {
        quint64 four = 0;
        std::memcpy(&four, units + i, sizeof four);
        any |= four;
    }
    for (; i < line.size(); ++i)
        any |= units[i];
    if ((any & 0xFF80FF80FF80FF80u) == 0)
        return true;
    const std::array<char16_t, 256> &folds = latin1Folds();
    return std::all_of(line.begin(), line.end(), [&folds](QChar c) {
        return c.unicode() < 256 && (folds[c.unicode()] != 0 || c.unicode() == 0);
    });
}

// A text as the order compares it: a line itself, folded unit by unit through the table, or a
// line the table cannot fold, folded in full beforehand.
struct FoldedText
{
    const char16_t *text = nullptr;
    qsizetype size = 0;
    bool folded = false;

    char16_t unit(qsizetype i, const std::array<char16_t, 256> &folds) const
    {
        return folded ? text[i] : folds[text[i]];
    }
    FoldedText sliced(qsizetype from, qsizetype size) const { return {text + from, size, folded}; }
    QStringView view() const { return QStringView(text, size); }
};

// Compares two folded texts from unit `from` on, as QString's operator< compares them. A folded
// text folds to itself, so equal units need no look-up; equal runs are passed four units at a
// time.
int compareFolded(const FoldedText &a, const FoldedText &b, qsizetype from,
                  const std::array<char16_t, 256> &folds)
{
    const qsizetype n = std::min(a.size, b.size);
    qsizetype i = std::min(from, n);
    for (;;) {
        for (; i + 4 <= n; i += 4) {
            quint64 u = 0;
            quint64 v = 0;
            std::memcpy(&u, a.text + i, sizeof u);
            std::memcpy(&v, b.text + i, sizeof v);
            if (u != v)
                break;
        }
        for (const qsizetype stop = std::min(i + 4, n); i < stop; ++i) {
            if (a.text[i] == b.text[i])
                continue;
            const char16_t x = a.unit(i, folds);
            const char16_t y = b.unit(i, folds);
            if (x != y)
                return x < y ? -1 : 1;
        }
        if (i >= n)
            return a.size < b.size ? -1 : (a.size > b.size ? 1 : 0);
    }
}

// The units of a line's rest compared as numbers.
constexpr qsizetype kHeadUnits = 16;

// A line's place in the text order. Its beginning up to the second "|", the magnitude and the
// place, of which a reply has few, is ranked once among all the beginnings. Of the rest, the
// first sixteen units, folded, are packed four to a number, so that comparing the numbers
// compares them.
struct OrderKey
{
    quint32 beginningRank = 0;
    quint32 index = 0;
    std::array<quint64, kHeadUnits / 4> head{};
};

// Where the beginning of a line ends: after its second "|", or at its end.
qsizetype beginningSize(const FoldedText &line)
{
    int bars = 0;
    for (qsizetype i = 0; i < line.size; ++i) {
        if (line.text[i] == u'|' && ++bars == 2)
            return i + 1;
    }
    return line.size;
}

} // namespace

QList<qsizetype> textOrderIndices(const QStringList &lines)
{
    // Comparing a beginning with another decides wherever they differ, since a beginning only
    // ends short of the second "|" at the end of its line; equal beginnings leave it to the rests.
    const std::array<char16_t, 256> &folds = latin1Folds();
    std::vector<QString> foldedLines;
    std::vector<FoldedText> texts(size_t(lines.size()));
    std::vector<qsizetype> restAt(size_t(lines.size()));
    std::vector<OrderKey> keys(size_t(lines.size()));
    QHash<QStringView, quint32> beginningIds;
    std::vector<FoldedText> beginnings;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString *line = &lines.at(i);
        FoldedText &text = texts[size_t(i)];
        text.folded = !foldsByTable(*line);
        if (text.folded) {
            foldedLines.push_back(line->toCaseFolded());
            line = &foldedLines.back();
        }
        text.text = reinterpret_cast<const char16_t *>(line->utf16());
        text.size = line->size();

        OrderKey &key = keys[size_t(i)];
        key.index = quint32(i);
        const qsizetype at = beginningSize(text);
        restAt[size_t(i)] = at;
        const FoldedText beginning = text.sliced(0, at);
        auto id = beginningIds.constFind(beginning.view());
        if (id == beginningIds.cend()) {
            id = beginningIds.insert(beginning.view(), quint32(beginnings.size()));
            beginnings.push_back(beginning);
        }
        key.beginningRank = id.value();
        for (qsizetype u = 0; u < kHeadUnits; ++u) {
            const quint64 unit = at + u < text.size ? text.unit(at + u, folds) : 0u;
            key.head[size_t(u / 4)] = key.head[size_t(u / 4)] << 16 | unit;
        }
    }

    // The beginnings in order; equal ones once folded share their rank.
    std::vector<quint32> byText(beginnings.size());
    std::iota(byText.begin(), byText.end(), 0u);
    std::sort(byText.begin(), byText.end(), [&](quint32 a, quint32 b) {
        return compareFolded(beginnings[a], beginnings[b], 0, folds) < 0;
    });
    std::vector<quint32> rank(beginnings.size());
    for (size_t i = 1; i < byText.size(); ++i) {
        const bool same =
            compareFolded(beginnings[byText[i - 1]], beginnings[byText[i]], 0, folds) == 0;
        rank[byText[i]] = rank[byText[i - 1]] + (same ? 0 : 1);
    }

    // The lines go to the run of their beginning by counting, each run in the order of the
    // lines; then each run, a few lines long, is sorted by the rests, and equal texts keep the
    // order of the lines.
    std::vector<qsizetype> runEnd(beginnings.size() + 1);
    for (OrderKey &key : keys) {
        key.beginningRank = rank[key.beginningRank];
        ++runEnd[key.beginningRank + 1];
    }
    std::partial_sum(runEnd.begin(), runEnd.end(), runEnd.begin());
    std::vector<OrderKey> sorted(keys.size());
    for (const OrderKey &key : keys)
        sorted[size_t(runEnd[key.beginningRank]++)] = key;
    const auto byRest = [&](const OrderKey &a, const OrderKey &b) {
        if (a.head != b.head)
            return a.head < b.head;
        const FoldedText &x = texts[a.index];
        const FoldedText &y = texts[b.index];
        const int rest =
            compareFolded(x.sliced(restAt[a.index], x.size - restAt[a.index]),
                          y.sliced(restAt[b.index], y.size - restAt[b.index]), kHeadUnits, folds);
        return rest != 0 ? rest < 0 : a.index < b.index;
    };
    for (qsizetype from = 0, run = 0; from < qsizetype(sorted.size()); ++run) {
        const qsizetype to = runEnd[size_t(run)];
        std::sort(sorted.begin() + from, sorted.begin() + to, byRest);
        from = to;
    }
    QList<qsizetype> order;
    order.reserve(lines.size());
    for (const OrderKey &key : sorted)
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
                                          ListOrder order, int row)
{
    const qsizetype at = inReplyOrder(order) ? row : count - 1 - row;
    if (row < 0 || at < 0 || at >= count)
        return std::nullopt;
    return inReplyOrder(order) ? at : textOrder.at(at);
}

QStringList listRows(const QStringList &byText, const QStringList &byReply, ListOrder order)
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
                                  ListOrder order, int row)
{
    const QStringList &source = inReplyOrder(order) ? byReply : byText;
    const qsizetype at = inReplyOrder(order) ? row : byText.size() - 1 - row;
    if (row < 0 || at < 0 || at >= source.size())
        return std::nullopt;
    return source.at(at);
}
