// The window against a service that answers badly or with hostile intent: every reply ends in a
// status text, the list keeps what it showed (unless the reply itself is a list), and the next
// refresh works. The longest time the window's thread was busy during each reply is printed.
#include "controls.h"
#include "fdsnreplies.h"
#include "fdsntestserver.h"
#include "feed/fdsnclient.h"
#include "feed/refreshcycle.h"
#include "windowfixture.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>

Q_DECLARE_METATYPE(FdsnTestServer::Reply)

namespace {

using fdsnreplies::eventLine;
using fdsnreplies::kHeader;
using fdsnreplies::threeEvents;
using Reply = FdsnTestServer::Reply;

QByteArray twoEvents()
{
    return kHeader + eventLine("2016-05-25T10:00:00.00", "2.8", "Visso (MC)") +
           eventLine("2016-05-24T08:40:17.15", "2.3", "3 km NE Norcia (PG)");
}

// `count` events a minute apart, newest first.
QByteArray manyEvents(int count)
{
    QByteArray text = kHeader;
    QDateTime time(QDate(2016, 5, 24), QTime(12, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        const QByteArray stamp = time.addSecs(-60 * i).toString(Qt::ISODate).toLatin1();
        text += QByteArray::number(100000 + i) + "|" + stamp.chopped(1) +
                ".00|42.6775|13.2575|9.2|AUTH||||ML|2.1|AUTH|Località " + QByteArray::number(i) +
                " (PG)\n";
    }
    return text;
}

// The longest gap between turns of the event loop while it runs.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout,
                         [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_clock.start();
        m_timer.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

} // namespace

class TestHostileFeed : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_fx.init(); }
    void cleanup() { m_fx.cleanup(); }
    void cleanupTestCase();

    void replyEndsInAStatusText_data();
    void replyEndsInAStatusText();

private:
    WindowFixture m_fx;
    QStringList m_stalls;
};

void TestHostileFeed::replyEndsInAStatusText_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::addColumn<QString>("status"); // a pattern the status caption must match
    QTest::addColumn<int>("rows");       // rows listed after it; -1: those listed before

    Reply fiftyMegabytes{200, "OK", kHeader + QByteArray(50 * 1024 * 1024, 'x')};
    fiftyMegabytes.unannounced = true;
    Reply trickling{200, "OK", threeEvents()};
    trickling.trickleMs = 20;
    Reply elsewhere{302, "Found", {}};
    elsewhere.location = "http://localhost:1/fdsnws/event/1/query";
    Reply cutShort{200, "OK", threeEvents()};
    cutShort.cutShort = true;
    Reply reset{200, "OK", threeEvents()};
    reset.reset = true;
    Reply html{500, "Internal Server Error", "<html><body><h1>500</h1></body></html>"};
    html.contentType = "text/html";
    // 64 MB of zeros in 64 KB: what the library unpacks would be 1,000 times the download.
    Reply bomb{200, "OK", qCompress(QByteArray(64 * 1024 * 1024, '\0'), 9).mid(4)};
    bomb.contentEncoding = "deflate";
    const QByteArray wrongYear =
        fdsnreplies::eventLine("abcd-05-24T08:40:17.15", "4.0", "Amatrice (RI)");

    QTest::newRow("50 MB") << fiftyMegabytes
                           << "^Risposta di 127\\.0\\.0\\.1 oltre 8 MB: interrotta$" << -1;
    QTest::newRow("20,005 events")
        << Reply{200, "OK", manyEvents(20005)}
        << "Risposta troppo lunga: elencati i primi 20000 eventi, 5 righe tralasciate" << 20000;
    QTest::newRow("a byte every 20 ms")
        << trickling << "Nessuna risposta completa da 127\\.0\\.0\\.1 entro 0\\.5 secondi" << -1;
    QTest::newRow("redirected to another server")
        << elsewhere << "Reindirizzamento da 127\\.0\\.0\\.1 verso un altro server \\(localhost\\)"
        << -1;
    QTest::newRow("reset in the body") << reset << "127\\.0\\.0\\.1" << -1;
    QTest::newRow("cut short") << cutShort << "^Risposta di 127\\.0\\.0\\.1 interrotta" << -1;
    QTest::newRow("500 with a page") << html << "500|Internal Server Error" << -1;
    QTest::newRow("garbage") << Reply{200, "OK", QByteArray("\x01\xff\xfe garbage\n\0\n", 13)}
                             << "Dati errati" << -1;
    QTest::newRow("deflate bomb") << bomb << "Dati errati" << -1;
    QTest::newRow("a year of letters")
        << Reply{200, "OK", kHeader + wrongYear + threeEvents().mid(kHeader.size())}
        << "Riga 2 della risposta non valida, saltata" << 3;
}

void TestHostileFeed::replyEndsInAStatusText()
{
    QFETCH(Reply, reply);
    QFETCH(QString, status);
    QFETCH(int, rows);

    m_fx.server->enqueueBody(threeEvents());
    m_fx.server->enqueue(reply);
    m_fx.server->enqueueBody(twoEvents());
    m_fx.makeWindow();
    // Only the trickling reply is meant to meet the deadline, however slow the build.
    if (reply.trickleMs > 0)
        m_fx.window->cycle()->client()->setDeadline(500);
    m_fx.refresh();
    const QStringList before = m_fx.rows();
    QCOMPARE(before.size(), 3);

    const qsizetype known = m_fx.history().size();
    qint64 longest = 0;
    {
        const StallMeter meter;
        m_fx.refresh();
        longest = meter.longestMs();
    }
    m_stalls
        << QStringLiteral("%1: %2 ms").arg(QString::fromUtf8(QTest::currentDataTag())).arg(longest);
    const QStringList said = m_fx.history().mid(known);
    QVERIFY2(!said.filter(QRegularExpression(status)).isEmpty(), qPrintable(said.join(" / ")));
    if (rows < 0)
        QCOMPARE(m_fx.rows(), before);
    else
        QCOMPARE(m_fx.rows().size(), rows);

    // The next refresh is asked and listed as usual.
    m_fx.refresh();
    QCOMPARE(m_fx.rows().size(), 2);
    QCOMPARE(m_fx.server->targets().size(), 3);
}

void TestHostileFeed::cleanupTestCase()
{
    // A figure, not a limit: how long the window could not answer while each reply was handled.
    qInfo().noquote() << "longest stall of the window per reply:\n  " +
                             m_stalls.join(QStringLiteral("\n  "));
}

QTEST_MAIN(TestHostileFeed)
#include "tst_hostilefeed.moc"
