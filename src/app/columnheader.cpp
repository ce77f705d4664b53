#include "columnheader.h"

#include <QFontMetricsF>
#include <QList>

namespace {

struct Heading
{
    int spacesBefore;
    const char *text;
};

// The caption is a fixed text: runs of spaces, then a heading, five times.
constexpr Heading kHeadings[] = {
    {40, "Località"},
    {59, "Data e ora (locale)"},
    {32, "Magnitudo"},
    {20, "Profondità (km)"},
    {18, "Coordinate geografiche (Lat. Long.)"},
};

} // namespace

QString columnHeaderCaption()
{
    QString caption;
    for (const Heading &h : kHeadings)
        caption += QString(h.spacesBefore, QLatin1Char(' ')) + QString::fromUtf8(h.text);
    return caption;
}

QList<qreal> headingCentres(const QFont &font)
{
    const QFontMetricsF metrics(font);
    QList<qreal> centres;
    QString prefix;
    for (const Heading &h : kHeadings) {
        prefix += QString(h.spacesBefore, QLatin1Char(' '));
        const QString text = QString::fromUtf8(h.text);
        centres.append(metrics.horizontalAdvance(prefix) + metrics.horizontalAdvance(text) / 2);
        prefix += text;
    }
    return centres;
}

QFont alignedHeaderFont(const QFont &base, const QFont &listFont, qreal listTextLeft)
{
    // Each heading centre moves linearly with the extra width w given to every space:
    // centre_i(w) = a_i + b_i * w, with b_i the spaces before it plus half of its own.
    // The least-squares w brings the centres closest to their columns.
    QFont font = base;
    font.setWordSpacing(0);
    const QList<qreal> plain = headingCentres(font);
    const qreal charWidth = QFontMetricsF(listFont).horizontalAdvance(QLatin1Char('M'));

    qreal spaces = 0;
    qreal numerator = 0;
    qreal denominator = 0;
    for (int i = 0; i < plain.size(); ++i) {
        const QString text = QString::fromUtf8(kHeadings[i].text);
        spaces += kHeadings[i].spacesBefore;
        const qreal b = spaces + text.count(QLatin1Char(' ')) / 2.0;
        const qreal target = listTextLeft + kHeadingCentres[i] * charWidth;
        numerator += b * (target - plain.at(i));
        denominator += b * b;
        spaces += text.count(QLatin1Char(' '));
    }
    font.setWordSpacing(numerator / denominator);
    return font;
}
