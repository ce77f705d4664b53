#include "settings/settingvalues.h"

#include <QTest>

class TestSettingValues : public QObject
{
    Q_OBJECT

private slots:
    void checkValue_data();
    void checkValue();
    void truth_data();
    void truth();
    void twips_data();
    void twips();
};

void TestSettingValues::checkValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected"); // -1: unreadable

    QTest::newRow("0") << "0" << 0;
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("grey") << "2" << 2;
    QTest::newRow("spaces") << " 1 " << 1;
    QTest::newRow("3") << "3" << -1;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("word") << "True" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestSettingValues::checkValue()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(checkValueFromText(text).value_or(-1), expected);
}

void TestSettingValues::truth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected"); // -1: unreadable

    QTest::newRow("True") << "True" << 1;
    QTest::newRow("FALSE") << "FALSE" << 0;
    QTest::newRow("true") << "true" << 1;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("-1") << "-1" << 1;
    QTest::newRow("2.5") << "2.5" << 1;
    QTest::newRow("yes") << "yes" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestSettingValues::truth()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    const std::optional<bool> value = truthFromText(text);
    QCOMPARE(value ? int(*value) : -1, expected);
}

void TestSettingValues::twips_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected"); // NaN: unreadable
    QTest::addColumn<QString>("written");

    const double bad = qQNaN();
    QTest::newRow("whole, Italian") << "it_IT"
                                    << "7900" << 7900.0 << "7900";
    QTest::newRow("fraction, Italian") << "it_IT"
                                       << "7900,5" << 7900.5 << "7900,5";
    QTest::newRow("fraction, C") << "C"
                                 << "7900.5" << 7900.5 << "7900.5";
    QTest::newRow("C text read in Italian") << "it_IT"
                                            << "1234.5" << 1234.5 << "1234,5";
    QTest::newRow("negative") << "it_IT"
                              << "-120" << -120.0 << "-120";
    QTest::newRow("large, no group separator") << "it_IT"
                                               << "123456" << 123456.0 << "123456";
    QTest::newRow("abc") << "it_IT"
                         << "abc" << bad << "";
    QTest::newRow("empty") << "C"
                           << "" << bad << "";
}

void TestSettingValues::twips()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(double, expected);
    QFETCH(QString, written);

    const QLocale l(locale);
    const std::optional<double> value = twipsFromText(text, l);
    if (qIsNaN(expected)) {
        QVERIFY(!value);
        return;
    }
    QVERIFY(value);
    QCOMPARE(*value, expected);
    QCOMPARE(twipsText(*value, l), written);
}

QTEST_GUILESS_MAIN(TestSettingValues)
#include "tst_settingvalues.moc"
