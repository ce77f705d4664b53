#include "maps/mapplacement.h"

#include <QTest>

// Where a map window goes: on the screen, clear of the main window's strip, covering as little
// of the main window as it can.
class TestMapPlacement : public QObject
{
    Q_OBJECT
private slots:
    void placeMapWindow_data();
    void placeMapWindow();
};

namespace {

// The outer sizes of the map windows under a frame of 1, 20, 1, 5 pixels: the viewer of
// Google Maps (616 x 472 inside) and the map of all events (900 x 700 inside).
const QSize kViewer(618, 497);
const QSize kEventMap(902, 725);

// The strip of a main window whose frame is `frame` (under the same frame): 967 pixels wide,
// 25 high, centred along the bottom of its client area.
QRect stripOf(const QRect &frame)
{
    const QRect client = frame.adjusted(1, 20, -1, -5);
    return {client.left() + (client.width() - 967) / 2, client.bottom() + 1 - 25, 967, 25};
}

} // namespace

void TestMapPlacement::placeMapWindow_data()
{
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("mainFrame");
    QTest::addColumn<QRect>("placed");

    const QRect small(0, 0, 1366, 768);
    const QRect large(0, 0, 1920, 1080);
    const QSize main(987, 527);

    // 1366 x 768: the room above the strip is all there is.
    QTest::newRow("1366x768, main centred: the viewer in the top right corner")
        << kViewer << small << QRect(QPoint(189, 120), main) << QRect(748, 0, 618, 497);
    QTest::newRow("1366x768, main centred: the map of all events shrunk above the strip")
        << kEventMap << small << QRect(QPoint(189, 120), main) << QRect(464, 0, 902, 617);
    QTest::newRow("1366x768, main at the bottom: the map of all events whole above it")
        << kEventMap << small << QRect(QPoint(189, 241), main) << QRect(464, 0, 902, 725);
    QTest::newRow("1366x768, main at the bottom: the viewer")
        << kViewer << small << QRect(QPoint(189, 241), main) << QRect(748, 0, 618, 497);
    QTest::newRow("1366x768, main at the top: the viewer beside its strip's top")
        << kViewer << small << QRect(QPoint(189, 0), main) << QRect(748, 0, 618, 497);
    QTest::newRow("1366x768, main maximised: the viewer centred above the strip")
        << kViewer << small << small << QRect(374, 135, 618, 497);
    QTest::newRow("1366x768, main maximised: the map of all events just above the strip")
        << kEventMap << small << small << QRect(232, 13, 902, 725);

    // 1920 x 1080: room beside or clear of the main window.
    QTest::newRow("1920x1080, main centred: the viewer in a corner")
        << kViewer << large << QRect(QPoint(466, 276), main) << QRect(1302, 0, 618, 497);
    QTest::newRow("1920x1080, main centred: the map of all events")
        << kEventMap << large << QRect(QPoint(466, 276), main) << QRect(1018, 0, 902, 725);
    QTest::newRow("1920x1080, main at the top: the viewer below it")
        << kViewer << large << QRect(QPoint(466, 0), main) << QRect(651, 527, 618, 497);
    QTest::newRow("1920x1080, main at the bottom: the viewer above it")
        << kViewer << large << QRect(QPoint(466, 553), main) << QRect(651, 56, 618, 497);
    QTest::newRow("1920x1080, main maximised: the viewer centred")
        << kViewer << large << large << QRect(651, 291, 618, 497);

    // A panel along the bottom of the screen takes its share.
    QTest::newRow("1366x740 free, main at its bottom")
        << kEventMap << QRect(0, 0, 1366, 740) << QRect(QPoint(189, 213), main)
        << QRect(464, 0, 902, 710);
}

void TestMapPlacement::placeMapWindow()
{
    QFETCH(QSize, wanted);
    QFETCH(QRect, screen);
    QFETCH(QRect, mainFrame);
    QFETCH(QRect, placed);

    const QRect strip = stripOf(mainFrame);
    const QRect frame = ::placeMapWindow(wanted, screen, mainFrame, strip);
    QCOMPARE(frame, placed);
    QVERIFY(screen.contains(frame));
    QVERIFY(!frame.intersects(strip));
    QVERIFY(isClearOfStrip(frame, screen, strip));
}

QTEST_APPLESS_MAIN(TestMapPlacement)
#include "tst_mapplacement.moc"
