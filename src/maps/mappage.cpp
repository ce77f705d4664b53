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
    QString page;
    for (const QString &line : templateLines)
        page += line + QLatin1String("\r\n");
    // Escaped values hold no "|", so one replacement cannot make another placeholder.
    page.replace(QLatin1String("|str1|"), html(event.place));
    page.replace(QLatin1String("|str2|"), html(event.magnitude));
    page.replace(QLatin1String("|str3|"), html(event.depth));
    page.replace(QLatin1String("|str4|"), html(event.latitude));
    page.replace(QLatin1String("|str5|"), html(event.longitude));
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
