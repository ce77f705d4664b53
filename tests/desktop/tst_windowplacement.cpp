/*
 * Checks placeMainWindow, which turns the window's outer size, an optional stored position, the
 * frame margins and the screen rectangle into a frame and a client rectangle. Each row names the
 * frame expected, and every row must also keep the frame inside the screen and make the client the
 * frame less its margins. Without a stored position the frame is centred. A stored position is
 * clamped onto the screen, and a size larger than the screen is cut to it.
 */
#include "desktop/windowplacement.h"

#include <QTest>

#include <optional>

// Registers the optional type with Qt's meta-type system so addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(std::optional<QPoint>)

// Where the main window lands: its frame, title bar included, wholly on the screen it opens on.
class TestWindowPlacement : public QObject
{
    Q_OBJECT
private slots:
    void placeMainWindow_data();
    void placeMainWindow();
};

void TestWindowPlacement::placeMainWindow_data()
{
    QTest::addColumn<std::optional<QPoint>>("stored");
    QTest::addColumn<QSize>("outer");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("placed");

    // An empty optional means no stored position, as on a first start.
    const std::optional<QPoint> none;
    const QSize first(987, 527); // 14800 x 7900 twips, the first start's outer size
    const QMargins openbox(1, 20, 1, 5);
    const QMargins unframed;
    const QRect small(0, 0, 1366, 768);
    const QRect large(0, 0, 1920, 1080);

    // Centred with integer division: x = (1366 - 987) / 2 = 189 and y = (768 - 527) / 2 = 120. The
    // margins play no part, as the unframed row gives the same.
    QTest::newRow("first start, 1366x768")
        << none << first << openbox << small << QRect(189, 120, 987, 527);
    QTest::newRow("first start, 1920x1080: centred at the real width")
        << none << first << openbox << large << QRect(466, 276, 987, 527);
    QTest::newRow("first start, not yet framed")
        << none << first << unframed << small << QRect(189, 120, 987, 527);
    QTest::newRow("first start, a panel along the bottom")
        << none << first << openbox << QRect(0, 0, 1366, 740) << QRect(189, 106, 987, 527);
    // The centre is taken within the screen rectangle: 30 + (738 - 527) / 2 = 135.
    QTest::newRow("first start, a panel along the top")
        << none << first << openbox << QRect(0, 30, 1366, 738) << QRect(189, 135, 987, 527);
    QTest::newRow("stored place on the screen stays")
        << std::optional<QPoint>(QPoint(100, 120)) << first << openbox << small
        << QRect(100, 120, 987, 527);
    // Clamped to the farthest place that keeps the frame on screen: 1366 - 987 = 379 and 768 - 527
    // = 241.
    QTest::newRow("stored place from a 1920x1080 screen")
        << std::optional<QPoint>(QPoint(900, 500)) << first << openbox << small
        << QRect(379, 241, 987, 527);
    QTest::newRow("stored place with the title bar above the screen")
        << std::optional<QPoint>(QPoint(100, -20)) << first << openbox << small
        << QRect(100, 0, 987, 527);
    QTest::newRow("stored place left of the screen")
        << std::optional<QPoint>(QPoint(-300, 200)) << first << openbox << small
        << QRect(0, 200, 987, 527);
    // Height 1000 exceeds 768, so the frame takes the screen's full height and y moves to 0.
    QTest::newRow("taller than the screen: shrunk to it")
        << std::optional<QPoint>(QPoint(100, 100)) << QSize(987, 1000) << openbox << small
        << QRect(100, 0, 987, 768);
    QTest::newRow("taller than the screen, first start")
        << none << QSize(987, 1000) << openbox << small << QRect(189, 0, 987, 768);
    QTest::newRow("larger than the screen both ways")
        << std::optional<QPoint>(QPoint(50, 50)) << first << openbox << QRect(0, 0, 800, 480)
        << QRect(0, 0, 800, 480);
    QTest::newRow("second screen right of the first")
        << std::optional<QPoint>(QPoint(2000, 50)) << first << openbox << QRect(1920, 0, 1366, 768)
        << QRect(2000, 50, 987, 527);
    // A stored x left of this screen's start moves to its left edge, 1920, while y 50 still fits.
    QTest::newRow("a place on the first screen, opened on the second")
        << std::optional<QPoint>(QPoint(100, 50)) << first << openbox << QRect(1920, 0, 1366, 768)
        << QRect(1920, 50, 987, 527);
}

void TestWindowPlacement::placeMainWindow()
{
    QFETCH(std::optional<QPoint>, stored);
    QFETCH(QSize, outer);
    QFETCH(QMargins, frame);
    QFETCH(QRect, screen);
    QFETCH(QRect, placed);

    // The leading :: calls the free function rather than the slot of the same name.
    const WindowGeometry geometry = ::placeMainWindow(outer, stored, frame, screen);
    QCOMPARE(geometry.frame, placed);
    QVERIFY(screen.contains(geometry.frame));
    // The client area is what the frame leaves: the title bar stands above it, on the screen.
    QCOMPARE(geometry.client, placed.marginsRemoved(frame));
}

QTEST_APPLESS_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
