#include "maps/mappage.h"

namespace {

QString html(const QString &value)
{
    QString escaped = value.toHtmlEscaped();
    escaped.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    escaped.replace(QLatin1Char('|'), QLatin1String("&#124;"));
    return escaped;
}

} // namespace

QString mapPage(const QStringList &templateLines, const EventValues &event)
{
    QString text;
    for (const QString &line : templateLines)
        text += line + QLatin1String("\r\n");
    const QString values[] = {html(event.place), html(event.magnitude), html(event.depth),
                              html(event.latitude), html(event.longitude)};
    // One pass from left to right: a value that ends where template text begins cannot form a
    // placeholder with it ("|str" + "" + "2|" stays as it is).
    const QLatin1String prefix("|str");
    QString page;
    page.reserve(text.size());
    qsizetype copied = 0;
    for (qsizetype at = text.indexOf(prefix); at >= 0; at = text.indexOf(prefix, at + 1)) {
        if (at < copied || at + 6 > text.size() || text.at(at + 5) != QLatin1Char('|'))
            continue;
        const char16_t digit = text.at(at + 4).unicode();
        if (digit < u'1' || digit > u'5')
            continue;
        page += QStringView(text).mid(copied, at - copied);
        page += values[digit - u'1'];
        copied = at + 6;
    }
    page += QStringView(text).mid(copied);
    return page;
}

QStringList templateLines(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}
