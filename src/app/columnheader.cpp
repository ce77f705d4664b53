#include "app/columnheader.h"

#include <QFontInfo>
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
    // Each heading centre moves linearly with the extra width w given to every space and the
    // extra width l given to every character: centre_i = a_i + b_i * w + c_i * l, with b_i the
    // spaces and c_i the characters before the centre. For each text size the least-squares
    // (w, l) bring the centres closest to their columns; the size with the smallest remaining
    // error wins. Sizes go no larger than the base font's, and letters are never squeezed
    // or spread by more than a pixel.
    const qreal charWidth = QFontMetricsF(listFont).horizontalAdvance(QLatin1Char('M'));
    QList<qreal> spacesBefore;
    QList<qreal> charsBefore;
    qreal spaces = 0;
    qreal chars = 0;
    for (const Heading &h : kHeadings) {
        const QString text = QString::fromUtf8(h.text);
        spaces += h.spacesBefore;
        chars += h.spacesBefore;
        spacesBefore.append(spaces + text.count(QLatin1Char(' ')) / 2.0);
        charsBefore.append(chars + text.size() / 2.0);
        spaces += text.count(QLatin1Char(' '));
        chars += text.size();
    }
    QList<qreal> targets;
    for (const qreal column : kHeadingCentres)
        targets.append(listTextLeft + column * charWidth);

    QFont best = base;
    qreal bestError = -1;
    const int largest = QFontInfo(base).pixelSize();
    for (int size = 7; size <= largest; ++size) {
        QFont font = base;
        font.setPixelSize(size);
        font.setWordSpacing(0);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        const QList<qreal> plain = headingCentres(font);
        // Normal equations of the two-parameter fit.
        qreal bb = 0, bc = 0, cc = 0, br = 0, cr = 0;
        for (int i = 0; i < plain.size(); ++i) {
            const qreal b = spacesBefore.at(i);
            const qreal c = charsBefore.at(i);
            const qreal r = targets.at(i) - plain.at(i);
            bb += b * b;
            bc += b * c;
            cc += c * c;
            br += b * r;
            cr += c * r;
        }
        const qreal det = bb * cc - bc * bc;
        if (qFuzzyIsNull(det))
            continue;
        const qreal letter = qBound(-1.0, (bb * cr - bc * br) / det, 1.0);
        const qreal word = (br - bc * letter) / bb;
        if (word + letter < 0)
            continue;
        font.setLetterSpacing(QFont::AbsoluteSpacing, letter);
        font.setWordSpacing(word);
        const QList<qreal> placed = headingCentres(font);
        qreal error = 0;
        for (int i = 0; i < placed.size(); ++i)
            error += (placed.at(i) - targets.at(i)) * (placed.at(i) - targets.at(i));
        if (bestError < 0 || error < bestError) {
            bestError = error;
            best = font;
        }
    }
    return best;
}
