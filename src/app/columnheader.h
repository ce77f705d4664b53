#pragma once

#include <QFont>
#include <QString>

/// The caption of the column header over the event list.
QString columnHeaderCaption();

/// Where each heading of the caption should stand, in characters of the fixed-pitch list
/// measured from the start of a row: the centre of what its column usually shows.
inline constexpr double kHeadingCentres[] = {17.0, 46.5, 67.0, 82.0, 103.5};

/// A font for the header that puts the centre of each heading over its column when the
/// list's text starts `listTextLeft` pixels right of the header's text. `base` gives the
/// family and size; only the width of the spaces (word spacing) is chosen here.
QFont alignedHeaderFont(const QFont &base, const QFont &listFont, qreal listTextLeft);

/// Pixel centre of each heading of the caption drawn in `font` (five values).
QList<qreal> headingCentres(const QFont &font);
