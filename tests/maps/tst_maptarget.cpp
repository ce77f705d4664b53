#include "maps/maptarget.h"

#include <QTest>

// Which event line a map display shows, from its argument, the hidden lists, the order of the
// visible list and the focused row.
class TestMapTarget : public QObject
{
    Q_OBJECT
private slots:
    void target_data();
    void target();
};

void TestMapTarget::target_data()
{
    QTest::addColumn<QString>("t");
    QTest::addColumn<QStringList>("byReply"); // the text-ordered list is made from it
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("focusedRow");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("failure");

    // In reply order, newest first; in text order: 1.5 Cascia, 2.3 Norcia, 3.1 Visso.
    const QStringList lines{"2.3|Norcia", "3.1|Visso", "1.5|Cascia"};
    QTest::newRow("newest") << "N" << lines << "Normale" << -1 << "2.3|Norcia"
                            << "";
    QTest::newRow("newest, other order") << "N" << lines << "Decrescente" << 2 << "2.3|Norcia"
                                         << "";
    QTest::newRow("newest of nothing") << "N" << QStringList() << "Normale" << 0 << ""
                                       << "Nessun evento da mostrare sulla mappa";
    QTest::newRow("focused row, Normale") << "" << lines << "Normale" << 1 << "3.1|Visso"
                                          << "";
    QTest::newRow("focused row, Decrescente") << "" << lines << "Decrescente" << 0 << "3.1|Visso"
                                              << "";
    QTest::newRow("last row, Decrescente") << "" << lines << "Decrescente" << 2 << "1.5|Cascia"
                                           << "";
    QTest::newRow("no focused row") << "" << lines << "Normale" << -1 << ""
                                    << "Nessuna riga scelta nell'elenco degli eventi";
    QTest::newRow("\"fine\" takes the focused row")
        << "fine" << lines << "Normale" << 2 << "1.5|Cascia"
        << "";
    QTest::newRow("group row") << "1" << lines << "Normale" << -1 << "3.1|Visso"
                               << "";
    QTest::newRow("group row, Decrescente") << "0" << lines << "Decrescente" << 2 << "3.1|Visso"
                                            << "";
    QTest::newRow("group row as a decimal") << "1.0" << lines << "Normale" << -1 << "3.1|Visso"
                                            << "";
    QTest::newRow("row beyond the hidden list") << "3" << lines << "Normale" << -1 << ""
                                                << "La riga 4 non è più nell'elenco degli eventi";
    QTest::newRow("\"n\" is no command") << "n" << lines << "Normale" << 0 << "2.3|Norcia"
                                         << "";
}

void TestMapTarget::target()
{
    QFETCH(QString, t);
    QFETCH(QStringList, byReply);
    QFETCH(QString, order);
    QFETCH(int, focusedRow);
    QFETCH(QString, line);
    QFETCH(QString, failure);

    QStringList byText = byReply;
    byText.sort();
    const MapTarget target = mapTarget(t, byText, byReply, order, focusedRow);
    QCOMPARE(target.line, line);
    QCOMPARE(target.failure, failure);
}

QTEST_APPLESS_MAIN(TestMapTarget)
#include "tst_maptarget.moc"
