#include "app/historybox.h"

#include <QFontMetrics>
#include <QTest>

class TestHistoryBox : public QObject
{
    Q_OBJECT

private slots:
    void historyEntry_data();
    void historyEntry();
    void fittedEntry_data();
    void fittedEntry();
    void fittedEvent();
};

void TestHistoryBox::historyEntry_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("entry");

    QTest::newRow("message without time") << "Nuovo evento: M 3.4 Norcia (PG)"
                                          << "10:40:17 - Nuovo evento: M 3.4 Norcia (PG)";
    QTest::newRow("message with its own time") << "09:00:01 - Dati ricevuti"
                                               << "09:00:01 - Dati ricevuti";
    QTest::newRow("time not followed by the dash") << "09:00:01 Dati"
                                                   << "10:40:17 - 09:00:01 Dati";
    QTest::newRow("empty message") << ""
                                   << "10:40:17 - ";
}

void TestHistoryBox::historyEntry()
{
    QFETCH(QString, message);
    QFETCH(QString, entry);
    QCOMPARE(::historyEntry(message, QTime(10, 40, 17)), entry);
}

void TestHistoryBox::fittedEntry_data()
{
    QTest::addColumn<QString>("room"); // the text whose width the box has
    QTest::addColumn<QString>("shown");

    const QString entry =
        QStringLiteral("10:40:17 - Server webservices.ingv.it non raggiungibile: connessione "
                       "rifiutata");
    const QString message = entry.mid(11);
    QTest::newRow("whole entry fits") << entry << entry;
    QTest::newRow("the time goes first") << message << message;
    QTest::newRow("a little less than the message")
        << message.left(message.size() - 3)
        << "Server webservices.ingv.it non raggiungibile: connessione…";
    QTest::newRow("cut after the first words")
        << QStringLiteral("Server webservices.ingv.it non r") << "Server webservices.ingv.it…";
}

void TestHistoryBox::fittedEvent()
{
    // The place of a new event is worth more than its label.
    const QFontMetrics metrics{QFont(QStringLiteral("Liberation Sans"), 9)};
    const QString entry = QStringLiteral("10:40:17 - Nuovo evento: M 4.8 3 km E Colonna (RM)");
    const QString event = QStringLiteral("M 4.8 3 km E Colonna (RM)");
    QCOMPARE(::fittedEntry(entry, metrics, metrics.horizontalAdvance(event)), event);
    QCOMPARE(::fittedEntry(entry, metrics,
                           metrics.horizontalAdvance(QStringLiteral("M 4.8 3 km E Colonna"))),
             QStringLiteral("M 4.8 3 km E…"));
}

void TestHistoryBox::fittedEntry()
{
    QFETCH(QString, room);
    QFETCH(QString, shown);
    const QFontMetrics metrics{QFont(QStringLiteral("Liberation Sans"), 9)};
    const QString entry =
        QStringLiteral("10:40:17 - Server webservices.ingv.it non raggiungibile: connessione "
                       "rifiutata");
    const QString fitted = ::fittedEntry(entry, metrics, metrics.horizontalAdvance(room));
    QCOMPARE(fitted, shown);
    QVERIFY(metrics.horizontalAdvance(fitted) <= metrics.horizontalAdvance(room));
}

QTEST_MAIN(TestHistoryBox)
#include "tst_historybox.moc"
