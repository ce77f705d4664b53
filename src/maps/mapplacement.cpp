#include "maps/mapplacement.h"

#include <QList>

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace {

qint64 area(const QRect &rect)
{
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

// `at` moved the least to bring a window of `size` wholly into `room`.
QPoint clampedInto(const QPoint &at, const QSize &size, const QRect &room)
{
    return {std::clamp(at.x(), room.left(), room.left() + room.width() - size.width()),
            std::clamp(at.y(), room.top(), room.top() + room.height() - size.height())};
}

} // namespace

QRect placeMapWindow(const QSize &wanted, const QRect &available, const QRect &mainFrame,
                     const QRect &strip)
{
    // The parts of the screen clear of the strip: above, below, left and right of it.
    QList<QRect> rooms;
    const QRect band = strip.intersected(available);
    if (band.isEmpty()) {
        rooms.append(available);
    } else {
        rooms = {QRect(QPoint(available.left(), available.top()),
                       QPoint(available.right(), band.top() - 1)),
                 QRect(QPoint(available.left(), band.bottom() + 1), available.bottomRight()),
                 QRect(available.topLeft(), QPoint(band.left() - 1, available.bottom())),
                 QRect(QPoint(band.right() + 1, available.top()), available.bottomRight())};
    }

    const QPoint middle = available.center();
    QRect best;
    // What makes a place better, in this order: more of the wanted size, less of the main
    // window covered, nearer the middle of the screen.
    std::tuple<qint64, qint64, int> bestScore{-1, 0, 0};
    for (const QRect &room : std::as_const(rooms)) {
        const QSize size = wanted.boundedTo(room.size());
        if (size.isEmpty())
            continue;
        // Centred on the screen, or just clear of one side of the main window, or both.
        const int centredX = available.left() + (available.width() - size.width()) / 2;
        const int centredY = available.top() + (available.height() - size.height()) / 2;
        const int xs[] = {centredX, mainFrame.right() + 1, mainFrame.left() - size.width()};
        const int ys[] = {centredY, mainFrame.top() - size.height(), mainFrame.bottom() + 1};
        for (const int x : xs) {
            for (const int y : ys) {
                const QRect place(clampedInto(QPoint(x, y), size, room), size);
                const QPoint off = place.center() - middle;
                const std::tuple<qint64, qint64, int> score{
                    area(place), -area(place.intersected(mainFrame)),
                    -(std::abs(off.x()) + std::abs(off.y()))};
                if (score > bestScore) {
                    bestScore = score;
                    best = place;
                }
            }
        }
    }
    return best;
}

bool isClearOfStrip(const QRect &frame, const QRect &available, const QRect &strip)
{
    return available.contains(frame) && !frame.intersects(strip);
}
