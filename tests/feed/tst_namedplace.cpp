#include "feed/namedplace.h"

#include <QTest>

// How a place is called on a label and inside a sentence; a place without a name is home.
class TestNamedPlace : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
};

void TestNamedPlace::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("nameInText");

    QTest::newRow("a capital") << "Roma"
                               << "Roma"
                               << "Roma";
    QTest::newRow("a name with an apostrophe") << "L'Aquila"
                                               << "L'Aquila"
                                               << "L'Aquila";
    QTest::newRow("a name written small") << "casa mia"
                                          << "casa mia"
                                          << "casa mia";
    QTest::newRow("home typed as coordinates") << ""
                                               << "Casa"
                                               << "casa";
}

void TestNamedPlace::names()
{
    QFETCH(QString, name);
    QFETCH(QString, displayName);
    QFETCH(QString, nameInText);
    const NamedPlace place{name, {42.3498, 13.3995}};
    QCOMPARE(place.displayName(), displayName);
    QCOMPARE(place.nameInText(), nameInText);
}

QTEST_APPLESS_MAIN(TestNamedPlace)
#include "tst_namedplace.moc"
