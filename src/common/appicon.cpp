#include "common/appicon.h"

#include <QDirIterator>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

// The PNGs are compiled into this static library, whose resource initialiser no one calls by
// name; without this reference the linker would leave it out of the program. Defined outside
// any namespace, as Q_INIT_RESOURCE requires.
static void registerIcons()
{
    Q_INIT_RESOURCE(icons);
}

QIcon appIcon()
{
    return QIcon::fromTheme(QStringLiteral("tremoria"), bundledAppIcon());
}

QIcon bundledAppIcon()
{
    // Made once: the window, the tray and the map windows all ask for it.
    static const QIcon icon = [] {
        registerIcons();
        QIcon icon;
        // Each file is added at the size its image has; the resource holds one per size. They
        // lie outside ":/icons", which Qt searches as an icon theme folder: there the built-in
        // copies would answer for the theme in place of the files installed with the program.
        QDirIterator files(QStringLiteral(":/appicon/hicolor"), {QStringLiteral("tremoria.png")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            icon.addFile(files.next());
        return icon;
    }();
    return icon;
}

namespace {

// The colours stay readable on a grey icon, on a red one and on a light or dark panel.
const QColor kWarningFill(255, 190, 30);
const QColor kWarningInk(40, 40, 40);
const QColor kUnseenFill(25, 118, 210);

// `image` in shades of grey, lightened, its transparency kept.
void grey(QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int shade = 96 + qGray(line[x]) * 5 / 8;
            line[x] = qRgba(shade, shade, shade, qAlpha(line[x]));
        }
    }
}

// A warning triangle with "!" over the lower right of an icon of `side` pixels.
void drawWarning(QPainter &painter, int side)
{
    const qreal size = side * 0.62;
    const QRectF box(side - size, side - size, size, size);
    QPainterPath triangle;
    triangle.moveTo(box.center().x(), box.top());
    triangle.lineTo(box.bottomRight());
    triangle.lineTo(box.bottomLeft());
    triangle.closeSubpath();
    painter.setPen(
        QPen(kWarningInk, std::max(1.0, side / 24.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(kWarningFill);
    painter.drawPath(triangle);
    const qreal stroke = std::max(1.5, size / 7);
    painter.setPen(QPen(kWarningInk, stroke, Qt::SolidLine, Qt::RoundCap));
    const qreal x = box.center().x();
    painter.drawLine(QPointF(x, box.top() + size * 0.36), QPointF(x, box.top() + size * 0.64));
    painter.drawPoint(QPointF(x, box.top() + size * 0.82));
}

// A dot at the upper right of an icon of `side` pixels, ringed so that it stands out.
void drawUnseen(QPainter &painter, int side)
{
    const qreal size = side * 0.46;
    painter.setPen(QPen(Qt::white, std::max(1.0, side / 16.0)));
    painter.setBrush(kUnseenFill);
    painter.drawEllipse(QRectF(side - size, 0, size, size).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace

QIcon markedAppIcon(bool stale, bool unseen)
{
    const QIcon base = appIcon();
    if (!stale && !unseen)
        return base;
    QIcon marked;
    for (const int side : {16, 22, 24, 32, 48, 64, 128}) {
        QImage image =
            base.pixmap(QSize(side, side), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        if (stale)
            grey(image);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            if (stale)
                drawWarning(painter, image.width());
            if (unseen)
                drawUnseen(painter, image.width());
        }
        marked.addPixmap(QPixmap::fromImage(image));
    }
    return marked;
}
