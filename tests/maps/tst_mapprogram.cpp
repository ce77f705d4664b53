#include "maps/mapprogram.h"

#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(std::optional<MapProgram>)

// The map programs by the captions the menu shows and the settings file holds.
class TestMapProgram : public QObject
{
    Q_OBJECT
private slots:
    void captionsReadBack();
    void programNamed_data();
    void programNamed();
};

void TestMapProgram::captionsReadBack()
{
    for (const MapProgram program :
         {MapProgram::GoogleMaps, MapProgram::GoogleEarth, MapProgram::EventMap})
        QCOMPARE(mapProgramNamed(mapProgramCaption(program)), program);
}

void TestMapProgram::programNamed_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<std::optional<MapProgram>>("program");
    QTest::newRow("Google Maps") << "Google Maps" << std::optional(MapProgram::GoogleMaps);
    QTest::newRow("Google Earth") << "Google Earth" << std::optional(MapProgram::GoogleEarth);
    QTest::newRow("Mappa eventi") << "Mappa eventi" << std::optional(MapProgram::EventMap);
    // Only the captions as they stand: the settings file keeps what it was given.
    QTest::newRow("another case") << "google earth" << std::optional<MapProgram>();
    QTest::newRow("spaces around") << " Google Maps" << std::optional<MapProgram>();
    QTest::newRow("empty") << "" << std::optional<MapProgram>();
    QTest::newRow("another program") << "Marble" << std::optional<MapProgram>();
}

void TestMapProgram::programNamed()
{
    QFETCH(QString, caption);
    QFETCH(std::optional<MapProgram>, program);
    QCOMPARE(mapProgramNamed(caption), program);
}

QTEST_APPLESS_MAIN(TestMapProgram)
#include "tst_mapprogram.moc"
