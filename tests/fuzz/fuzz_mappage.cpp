// The map page on any template and event values. The input is six pieces cut at TAB: place,
// magnitude, depth, latitude, longitude and, last so that it may hold TABs, the template text;
// each decoded from UTF-8. Each value must come out escaped so that it can neither end the
// text or attribute it stands in nor stand for a placeholder, and every placeholder of the
// template must stand for its own value: as if the template were read once from left to right.

#include "fuzzsupport.h"

#include "maps/mappage.h"

namespace {

constexpr int kPlaceholders = 5;

QString placeholder(int number)
{
    return QStringLiteral("|str%1|").arg(number);
}

// The entities an escaped value may hold, and what each stands for.
constexpr std::pair<const char *, char> kEntities[] = {
    {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&#124;", '|'},
};

// `escaped` read back: nothing when a character stands in it unescaped that HTML or the
// placeholders give a meaning to, or when "&" begins no entity.
std::optional<QString> unescaped(const QString &escaped)
{
    QString text;
    for (qsizetype i = 0; i < escaped.size();) {
        const QChar c = escaped.at(i);
        if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('"') ||
            c == QLatin1Char('\'') || c == QLatin1Char('|'))
            return std::nullopt;
        if (c != QLatin1Char('&')) {
            text += c;
            ++i;
            continue;
        }
        const auto entity =
            std::find_if(std::begin(kEntities), std::end(kEntities), [&](const auto &e) {
                return QStringView(escaped).mid(i).startsWith(QLatin1String(e.first));
            });
        if (entity == std::end(kEntities))
            return std::nullopt;
        text += QLatin1Char(entity->second);
        i += qsizetype(qstrlen(entity->first));
    }
    return text;
}

// The page read from left to right: each placeholder met becomes its escaped value.
QString pageInOnePass(const QStringList &lines, const QString (&escaped)[kPlaceholders])
{
    QString text;
    for (const QString &line : lines)
        text += line + QLatin1String("\r\n");
    QString page;
    for (qsizetype i = 0; i < text.size();) {
        int number = 1;
        while (number <= kPlaceholders && !QStringView(text).mid(i).startsWith(placeholder(number)))
            ++number;
        if (number > kPlaceholders) {
            page += text.at(i);
            ++i;
        } else {
            page += escaped[number - 1];
            i += placeholder(number).size();
        }
    }
    return page;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> pieces = fuzzPieces(fuzzBytes(data, size), kPlaceholders + 1);
    QStringList values;
    for (const QByteArray &piece : pieces)
        values.append(QString::fromUtf8(piece));
    const EventValues event{values.at(0), {},           values.at(1),
                            values.at(2), values.at(3), values.at(4)};
    const QString &templateText = values.at(kPlaceholders);

    const QStringList lines = templateLines(templateText);
    const bool endsLastLine = templateText.isEmpty() || templateText.endsWith(QLatin1Char('\n'));
    FUZZ_CHECK(lines.size() == templateText.count(QLatin1Char('\n')) + (endsLastLine ? 0 : 1));
    for (const QString &line : lines)
        FUZZ_CHECK(!line.contains(QLatin1Char('\n')));

    // Each value alone, as the page writes it.
    const QString shown[kPlaceholders] = {event.place, event.magnitude, event.depth, event.latitude,
                                          event.longitude};
    QString escaped[kPlaceholders];
    for (int i = 0; i < kPlaceholders; ++i) {
        const QString page = mapPage({placeholder(i + 1)}, event);
        FUZZ_CHECK(page.endsWith(QLatin1String("\r\n")));
        escaped[i] = page.chopped(2);
        const std::optional<QString> back = unescaped(escaped[i]);
        FUZZ_CHECK_DETAIL(back.has_value(), fuzzVisible(escaped[i]));
        FUZZ_CHECK_DETAIL(*back == shown[i], fuzzVisible(*back));
    }

    const QString page = mapPage(lines, event);
    const QString expected = pageInOnePass(lines, escaped);
    FUZZ_CHECK_DETAIL(page == expected,
                      fuzzVisible(page) + QStringLiteral(" instead of ") + fuzzVisible(expected));
    return 0;
}
