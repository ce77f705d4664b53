#pragma once

#include <QString>

/// `text` as a tooltip that shows it as it stands. Qt takes a tooltip for markup when it looks
/// like markup, so the text goes escaped inside markup of its own, its line breaks and spaces
/// kept. Empty for an empty text: no tooltip.
QString plainToolTip(const QString &text);
