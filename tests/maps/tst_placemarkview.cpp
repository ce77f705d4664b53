#include "maps/kmldocument.h"

#include <QHash>
#include <QTest>
#include <QXmlStreamReader>

namespace {

EventValues makeEvent(const QString &place, const QString &date, const QString &magnitude)
{
    return {place, date, magnitude, "9.2", "42.6775", "13.2575"};
}

// The events the steps name. "twin" has the id of "a"; the id of "a" begins that of "longer";
// "icons" holds icon-like text in its place.
const QHash<QString, EventValues> kEvents = {
    {"a", makeEvent("3 km NE Norcia", "24/05/2016 10.40.17", "ML 2.3")},
    {"b", makeEvent("Visso", "24/05/2016 11.02.40", "Mw 3.1")},
    {"c", makeEvent("Amatrice", "24/05/2016 12.15.00", "ML 4.0")},
    {"d", makeEvent("Arquata del Tronto", "24/05/2016 13.00.00", "ML 2.0")},
    {"twin", makeEvent("Preci", "24/05/2016 10.40.17", "ML 2.3")},
    {"longer", makeEvent("Cascia", "24/05/2016 10.40.17", "ML 2.35")},
    {"icons", makeEvent("Foto img/red-stars.png", "24/05/2016 14.00.00", "ML 1.9")},
};

// Runs one step on the view: an event key shows that event; "clear" empties the view;
// "group k1 k2 ..." replaces the view by the blocks of those events, each shown on its own.
void run(PlacemarkView &view, const QString &step, const QString &filter)
{
    if (step == QLatin1String("clear")) {
        view.clear();
    } else if (step.startsWith(QLatin1String("group "))) {
        QString group;
        for (const QString &key : step.split(' ', Qt::SkipEmptyParts).mid(1)) {
            PlacemarkView single;
            single.show(kEvents.value(key), filter);
            group += single.placemarks();
        }
        view.clear();
        view.setPlacemarks(group);
    } else {
        view.show(kEvents.value(step), filter);
    }
}

// "<id> <icon>" for each placemark, in order, read from the KML ("circle" or "red-stars").
QStringList shownPlacemarks(const QString &placemarks)
{
    QStringList shown;
    QXmlStreamReader xml(kmlDocument(placemarks));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("Placemark")) {
            shown.append(xml.attributes().value("id").toString());
        } else if (xml.name() == QLatin1String("href") && !shown.isEmpty()) {
            const QString icon = xml.readElementText().section('/', -1);
            shown.last() += ' ' + icon.chopped(icon.endsWith(".png") ? 4 : 0);
        }
    }
    if (xml.hasError())
        shown.append("XML error: " + xml.errorString());
    return shown;
}

} // namespace

class TestPlacemarkView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void show_data();
    void show();
    void showOneOfALargeGroup_data();
    void showOneOfALargeGroup();
};

void TestPlacemarkView::initTestCase()
{
    QCOMPARE(kEvents.value("twin").placemarkId(), kEvents.value("a").placemarkId());
}

void TestPlacemarkView::show_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expected"); // "<event key> <icon>" per block, in order

    const QStringList a1 = {"a circle"};

    QTest::newRow("first event") << QString() << QStringList{"a"} << a1;
    QTest::newRow("first event, filtered") << "Norcia" << QStringList{"a"} << a1;
    QTest::newRow("second event") << QString() << QStringList{"a", "b"}
                                  << QStringList{"a red-stars", "b circle"};
    QTest::newRow("first again, order kept")
        << QString() << QStringList{"a", "b", "a"} << QStringList{"a circle", "b red-stars"};
    QTest::newRow("middle again") << QString() << QStringList{"a", "b", "c", "b"}
                                  << QStringList{"a red-stars", "b circle", "c red-stars"};
    QTest::newRow("back and forth")
        << QString() << QStringList{"a", "b", "c", "a", "d", "b", "c"}
        << QStringList{"a red-stars", "b red-stars", "c circle", "d red-stars"};
    QTest::newRow("same event twice") << QString() << QStringList{"a", "a"} << a1;
    QTest::newRow("single after clear")
        << QString() << QStringList{"a", "b", "clear", "c"} << QStringList{"c circle"};
    QTest::newRow("group") << QString() << QStringList{"a", "group b c d"}
                           << QStringList{"b circle", "c circle", "d circle"};
    QTest::newRow("group, then a fourth")
        << QString() << QStringList{"group a b c", "d"}
        << QStringList{"a red-stars", "b red-stars", "c red-stars", "d circle"};
    QTest::newRow("group, then one of it") << QString() << QStringList{"group a b c", "b"}
                                           << QStringList{"a red-stars", "b circle", "c red-stars"};
    QTest::newRow("group, then back and forth")
        << QString() << QStringList{"group a b", "c", "a", "d", "b"}
        << QStringList{"a red-stars", "b circle", "c red-stars", "d red-stars"};
    QTest::newRow("group, cleared, then back and forth")
        << QString() << QStringList{"group a b", "clear", "c", "a", "c"}
        << QStringList{"c circle", "a red-stars"};
    QTest::newRow("same id taken for the shown event")
        << QString() << QStringList{"a", "b", "twin"} << QStringList{"a circle", "b red-stars"};
    QTest::newRow("id that begins another, shorter first")
        << QString() << QStringList{"a", "longer"} << QStringList{"a red-stars", "longer circle"};
    QTest::newRow("id that begins another, longer first")
        << QString() << QStringList{"longer", "a"} << QStringList{"longer red-stars", "a circle"};
    QTest::newRow("id that begins another, shown again")
        << QString() << QStringList{"a", "longer", "a"}
        << QStringList{"a circle", "longer red-stars"};
    QTest::newRow("icon text in the place, shown again")
        << QString() << QStringList{"icons", "b", "icons"}
        << QStringList{"icons circle", "b red-stars"};
    QTest::newRow("icon text in the place, other shown again")
        << QString() << QStringList{"b", "icons", "b"}
        << QStringList{"b circle", "icons red-stars"};
}

void TestPlacemarkView::show()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expected);

    PlacemarkView view;
    for (const QString &step : steps)
        run(view, step, filter);

    QStringList expectedShown;
    QString expectedText;
    for (const QString &entry : expected) {
        const QString key = entry.section(' ', 0, 0);
        const QString icon = entry.section(' ', 1);
        expectedShown.append(kEvents.value(key).placemarkId() + ' ' + icon);
        // Each block is the one first made for its event, only its icon changed.
        QString block = placemarkBlock(kEvents.value(key), filter);
        block.replace("<href>img/circle.png", "<href>img/" + icon + ".png");
        expectedText += block;
    }
    QCOMPARE(shownPlacemarks(view.placemarks()), expectedShown);
    QCOMPARE(view.placemarks(), expectedText);
}

void TestPlacemarkView::showOneOfALargeGroup_data()
{
    QTest::addColumn<int>("groupSize");
    QTest::newRow("3") << 3;
    QTest::newRow("75") << 75;
    QTest::newRow("76") << 76;
    QTest::newRow("200") << 200;
}

void TestPlacemarkView::showOneOfALargeGroup()
{
    // A group display leaves every block with the circle; showing its last event again must
    // move the circle to that event however many circles stand before it.
    QFETCH(int, groupSize);
    QList<EventValues> events;
    QString group;
    for (int i = 0; i < groupSize; ++i) {
        const QString time = QStringLiteral("24/05/2016 %1.%2.00")
                                 .arg(10 + i / 60, 2, 10, QLatin1Char('0'))
                                 .arg(i % 60, 2, 10, QLatin1Char('0'));
        events.append(makeEvent(QStringLiteral("Luogo %1").arg(i), time, "ML 2.0"));
        group += placemarkBlock(events.last(), QString());
    }
    PlacemarkView view;
    view.setPlacemarks(group);
    view.show(events.last(), QString());

    QStringList expected;
    for (const EventValues &event : events)
        expected.append(event.placemarkId() + ' ' +
                        (&event == &events.last() ? "circle" : "red-stars"));
    QCOMPARE(shownPlacemarks(view.placemarks()), expected);
}

QTEST_APPLESS_MAIN(TestPlacemarkView)
#include "tst_placemarkview.moc"
