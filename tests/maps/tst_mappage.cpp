#include "maps/mappage.h"

#include <QTest>

namespace {

EventValues makeEvent(const QString &place, const QString &magnitude)
{
    return {place, "24/05/2016 10.40.17", magnitude, "9.2", "42.6775", "13.2575"};
}

} // namespace

class TestMapPage : public QObject
{
    Q_OBJECT

private slots:
    void mapPage_data();
    void mapPage();
    void templateLines_data();
    void templateLines();
};

void TestMapPage::mapPage_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("magnitude");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no placeholders")
        << QStringList{"<html>", "", "<p>Mappa</p>", "</html>"} << "Norcia"
        << "ML 2.3"
        << "<html>\r\n\r\n<p>Mappa</p>\r\n</html>\r\n";
    QTest::newRow("no lines") << QStringList{} << "Norcia"
                              << "ML 2.3" << QString();
    QTest::newRow("every placeholder")
        << QStringList{"<h1>|str1|</h1><p>|str2|, |str3| km</p>", "var at = [|str4|, |str5|];"}
        << "3 km NE Norcia"
        << "ML 2.3"
        << "<h1>3 km NE Norcia</h1><p>ML 2.3, 9.2 km</p>\r\nvar at = [42.6775, 13.2575];\r\n";
    QTest::newRow("placeholders repeated")
        << QStringList{"|str1|/|str1|", "|str5||str4||str5|"} << "Visso"
        << "ML 2.3"
        << "Visso/Visso\r\n13.257542.677513.2575\r\n";
    QTest::newRow("incomplete placeholders left")
        << QStringList{"|str1", "str2|", "|str6|"} << "Visso"
        << "ML 2.3"
        << "|str1\r\nstr2|\r\n|str6|\r\n";
    QTest::newRow("value holding a placeholder") << QStringList{"<b>|str1|</b> |str2|"} << "|str2|"
                                                 << "ML 2.3"
                                                 << "<b>&#124;str2&#124;</b> ML 2.3\r\n";
    QTest::newRow("value holding a later placeholder") << QStringList{"|str2| |str3|"} << "Norcia"
                                                       << "x|str3|"
                                                       << "x&#124;str3&#124; 9.2\r\n";
    QTest::newRow("markup in text")
        << QStringList{"<p>|str1|</p>"} << "<script>alert(1)</script> & co"
        << "ML 2.3"
        << "<p>&lt;script&gt;alert(1)&lt;/script&gt; &amp; co</p>\r\n";
    QTest::newRow("quotes in attributes")
        << QStringList{"<a title=\"|str1|\" alt='|str2|'>"} << "x\" onclick=\"y"
        << "ML 'z'"
        << "<a title=\"x&quot; onclick=&quot;y\" alt='ML &#39;z&#39;'>\r\n";
}

void TestMapPage::mapPage()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, place);
    QFETCH(QString, magnitude);
    QFETCH(QString, expected);
    QCOMPARE(::mapPage(lines, makeEvent(place, magnitude)), expected);
}

void TestMapPage::templateLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("LF") << "a\nb\n" << QStringList{"a", "b"};
    QTest::newRow("CR LF") << "a\r\nb\r\n" << QStringList{"a", "b"};
    QTest::newRow("mixed, no final line end") << "a\r\nb\nc" << QStringList{"a", "b", "c"};
    QTest::newRow("empty lines kept") << "a\r\n\r\nb\r\n\r\n" << QStringList{"a", "", "b", ""};
    QTest::newRow("only a line end") << "\r\n" << QStringList{""};
    QTest::newRow("empty text") << "" << QStringList{};
    QTest::newRow("CR inside a line kept") << "a\rb\r\r\n" << QStringList{"a\rb\r"};
}

void TestMapPage::templateLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(::templateLines(text), expected);
}

QTEST_APPLESS_MAIN(TestMapPage)
#include "tst_mappage.moc"
