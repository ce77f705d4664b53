#include "feed/listorder.h"

#include <QTest>

#include <algorithm>
#include <numeric>

namespace {

// Hidden lists of three events: by text (weakest first) and in reply order (newest first).
const QString kNorcia = "2.3|Norcia   |24/05/2016 |ML 2.3 |9.2 |42.68 |13.26";
const QString kVisso = "3.1|Visso    |26/10/2016 |Mw 3.1 |9.0 |42.91 |13.13";
const QString kAccumoli = "4.1|Accumoli |24/08/2016 |Mw 4.1 |8.1 |42.70 |13.23";
const QStringList kByText = {kNorcia, kVisso, kAccumoli};
const QStringList kByReply = {kVisso, kAccumoli, kNorcia};

const QString kNorciaRow = "Norcia   24/05/2016 ML 2.3 9.2 42.68 13.26";
const QString kVissoRow = "Visso    26/10/2016 Mw 3.1 9.0 42.91 13.13";
const QString kAccumoliRow = "Accumoli 24/08/2016 Mw 4.1 8.1 42.70 13.23";

} // namespace

Q_DECLARE_METATYPE(ListOrder)

class TestListOrder : public QObject
{
    Q_OBJECT

private slots:
    void textOrderFoldsCase_data();
    void textOrderFoldsCase();
    void listRows_data();
    void listRows();
    void lineForRow_data();
    void lineForRow();
    void rowOutside_data();
    void rowOutside();
};

void TestListOrder::textOrderFoldsCase_data()
{
    QTest::addColumn<QStringList>("lines");

    const QString nul(QChar(0));
    QTest::newRow("case ignored, equal texts in list order")
        << QStringList{"2.3|Zagarolo", "2.3|ancona", "2.3|ANCONA", "2.3|Ancona", "10|x"};
    QTest::newRow("long equal beginnings") << QStringList{
        "2.3|3 km NE Norcia                       |24/05/2016 10.40.17",
        "2.3|3 km NE NORCIA                       |24/05/2016 10.40.16",
        "2.3|3 km NE Norcia                       |24/05/2016 10.40.1", "2.3|3 km NE Norcia"};
    QTest::newRow("beginnings up to the second bar")
        << QStringList{"2.3|Ancona|b",
                       "2.3|ANCONA|a",
                       "2.3|Ancona",
                       "2.3|Ancona|",
                       "2.3|Anc",
                       "2.3|Ancona|a|z",
                       "2.3",
                       "2.3|ancona|A",
                       "Ωx|y|2",
                       "ωX|Y|1",
                       "2.3|Ancona|" + QString(QChar(0x3A9))};
    QTest::newRow("accents, the acute accent and Latin-1 letters")
        << QStringList{"Città",   "CITTÀ", "Cittá", "Forlì´", "forli", "Straße",
                       "STRASSE", "µ",     "Æsir",  "æsir",   "ÿ"};
    QTest::newRow("beyond Latin-1, surrogates and NULs")
        << QStringList{"Ωmega",
                       "ωmega",
                       "ΣΊΣΥΦΟΣ",
                       QString::fromUtf8("\xF0\x90\x90\x80x"),
                       QString::fromUtf8("\xF0\x90\x90\xA8x"),
                       "ab" + nul,
                       "ab",
                       "ab" + nul + "c",
                       "",
                       "Ab"};
}

void TestListOrder::textOrderFoldsCase()
{
    QFETCH(QStringList, lines);

    // The order the list has always had: case-folded texts compared as QString compares them,
    // equal ones in the order of the lines.
    QList<qsizetype> expected(lines.size());
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(), [&lines](qsizetype a, qsizetype b) {
        return lines.at(a).toCaseFolded() < lines.at(b).toCaseFolded();
    });
    QCOMPARE(textOrderIndices(lines), expected);
}

void TestListOrder::listRows_data()
{
    QTest::addColumn<QStringList>("byText");
    QTest::addColumn<QStringList>("byReply");
    QTest::addColumn<ListOrder>("order");
    QTest::addColumn<QStringList>("expected");

    const QString line = "2.3|3 km NE Norcia                       |24/05/2016 10.40.17        "
                         "|ML 2.3          |9.2           |42.6775     |13.2575";
    // 113 characters: the padded columns, without the first field and the separators.
    const QString row = "3 km NE Norcia                       24/05/2016 10.40.17        "
                        "ML 2.3          9.2           42.6775     13.2575";
    QTest::newRow("list line") << QStringList{line} << QStringList{line} << ListOrder::Normal
                               << QStringList{row};
    QTest::newRow("Normale: reply order") << kByText << kByReply << ListOrder::Normal
                                          << QStringList{kVissoRow, kAccumoliRow, kNorciaRow};
    QTest::newRow("Decrescente: text order backwards")
        << kByText << kByReply << ListOrder::Descending
        << QStringList{kAccumoliRow, kVissoRow, kNorciaRow};
    QTest::newRow("Normale reads the reply list only")
        << kByText << QStringList{kNorcia} << ListOrder::Normal << QStringList{kNorciaRow};
    QTest::newRow("Decrescente reads the text list only")
        << QStringList{kNorcia} << kByReply << ListOrder::Descending << QStringList{kNorciaRow};
    QTest::newRow("empty lists") << QStringList{} << QStringList{} << ListOrder::Normal
                                 << QStringList{};
}

void TestListOrder::listRows()
{
    QFETCH(QStringList, byText);
    QFETCH(QStringList, byReply);
    QFETCH(ListOrder, order);
    QFETCH(QStringList, expected);

    QCOMPARE(::listRows(byText, byReply, order), expected);
}

void TestListOrder::lineForRow_data()
{
    QTest::addColumn<QStringList>("byText");
    QTest::addColumn<QStringList>("byReply");
    QTest::addColumn<ListOrder>("order");

    QTest::newRow("Normale") << kByText << kByReply << ListOrder::Normal;
    QTest::newRow("Decrescente") << kByText << kByReply << ListOrder::Descending;
    QTest::newRow("Normale, reply list shorter")
        << kByText << kByReply.mid(0, 2) << ListOrder::Normal;
    QTest::newRow("Decrescente, reply list shorter")
        << kByText << kByReply.mid(0, 1) << ListOrder::Descending;
    QTest::newRow("Decrescente, text list shorter")
        << kByText.mid(0, 2) << kByReply << ListOrder::Descending;
}

// The line given for a row is the one whose row listRows put there.
void TestListOrder::lineForRow()
{
    QFETCH(QStringList, byText);
    QFETCH(QStringList, byReply);
    QFETCH(ListOrder, order);

    const QStringList rows = ::listRows(byText, byReply, order);
    QVERIFY(!rows.isEmpty());
    for (int row = 0; row < rows.size(); ++row) {
        const std::optional<QString> line = ::lineForRow(byText, byReply, order, row);
        QVERIFY2(line, qPrintable(QStringLiteral("row %1").arg(row)));
        QCOMPARE(::listRows({*line}, {*line}, ListOrder::Normal), QStringList{rows.at(row)});
    }
}

void TestListOrder::rowOutside_data()
{
    QTest::addColumn<QStringList>("byText");
    QTest::addColumn<QStringList>("byReply");
    QTest::addColumn<ListOrder>("order");
    QTest::addColumn<int>("row");

    for (const ListOrder order : {ListOrder::Normal, ListOrder::Descending}) {
        const QByteArray o = listOrderCaption(order).toUtf8();
        QTest::addRow("%s, row -1", o.data()) << kByText << kByReply << order << -1;
        QTest::addRow("%s, row past the end", o.data()) << kByText << kByReply << order << 3;
        QTest::addRow("%s, row far past the end", o.data()) << kByText << kByReply << order << 1000;
        QTest::addRow("%s, empty lists", o.data()) << QStringList{} << QStringList{} << order << 0;
        // A refresh that failed half-way: three rows still shown, two lines left.
        QTest::addRow("%s, hidden lists shorter than the list", o.data())
            << kByText.mid(0, 2) << kByReply.mid(0, 2) << order << 2;
    }
}

void TestListOrder::rowOutside()
{
    QFETCH(QStringList, byText);
    QFETCH(QStringList, byReply);
    QFETCH(ListOrder, order);
    QFETCH(int, row);
    QCOMPARE(::lineForRow(byText, byReply, order, row), std::nullopt);
}

QTEST_APPLESS_MAIN(TestListOrder)
#include "tst_listorder.moc"
