#include "desktop/windowplacement.h"

#include <algorithm>

WindowGeometry placeMainWindow(const QSize &outer, const std::optional<QPoint> &stored,
                               const QMargins &frame, const QRect &available)
{
    const QSize size = outer.boundedTo(available.size());
    QPoint at = available.topLeft() + QPoint((available.width() - size.width()) / 2,
                                             (available.height() - size.height()) / 2);
    if (stored) {
        // QRect's right and bottom are the last pixel inside: the last corner that keeps the
        // whole frame on the screen is one past them, less the size.
        at.setX(std::clamp(stored->x(), available.left(),
                           available.left() + available.width() - size.width()));
        at.setY(std::clamp(stored->y(), available.top(),
                           available.top() + available.height() - size.height()));
    }
    const QRect placed(at, size);
    return {placed, placed.marginsRemoved(frame)};
}
