#include "fdsnreplies.h"
#include "fdsntestserver.h"
#include "feed/fdsnclient.h"
#include "feed/withdrawals.h"
#include "readevents.h"
#include "testtime.h"

#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(FdsnTestServer::Reply)

namespace {

// An event of magnitude `magnitude` at `utc` ("2026-12-13T10:00:00").
Event quakeAt(const char *id, const char *utc, const char *magnitude)
{
    return readEvent(QStringLiteral("%1|%2|42.6775|13.2575|9.2|AUTH||||ML|%3|AUTH|Norcia (PG)")
                         .arg(QLatin1String(id), QLatin1String(utc), QLatin1String(magnitude)));
}

QStringList idsOf(const QList<Event> &events)
{
    QStringList ids;
    for (const Event &e : events)
        ids << e.id;
    return ids;
}

} // namespace

class TestWithdrawals : public QObject
{
    Q_OBJECT
private slots:
    void candidates_data();
    void candidates();
    void eventQueryAddress_data();
    void eventQueryAddress();
    void providerSays_data();
    void providerSays();
};

void TestWithdrawals::candidates_data()
{
    QTest::addColumn<QList<Event>>("gone");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<QStringList>("candidates");

    // The refresh of 14 December asks from midnight (UTC) of 24 November.
    const Event recent = quakeAt("1", "2026-12-13T10:00:00", "3.4");
    const Event firstDay = quakeAt("2", "2026-11-24T00:00:00", "2.5");
    const Event agedOut = quakeAt("3", "2026-11-23T23:59:59", "4.0");
    const Event atThreshold = quakeAt("4", "2026-12-10T08:00:00", "2.0");
    const Event belowThreshold = quakeAt("5", "2026-12-10T08:00:00", "2.4");
    const Event unreadable = quakeAt("6", "2026-12-10T08:00:00", "--");
    QTest::newRow("inside the days, above the threshold")
        << QList<Event>{recent, firstDay, atThreshold} << 2.0 << QStringList{"1", "2", "4"};
    QTest::newRow("aged out of the twenty days") << QList<Event>{agedOut} << 2.0 << QStringList();
    QTest::newRow("below a threshold just raised")
        << QList<Event>{belowThreshold, recent} << 2.5 << QStringList{"1"};
    QTest::newRow("a magnitude that does not read")
        << QList<Event>{unreadable} << 2.0 << QStringList();
    QList<Event> many;
    for (int i = 0; i <= kMostWithdrawalChecks; ++i)
        many << quakeAt(QByteArray::number(10 + i).constData(), "2026-12-13T10:00:00", "3.0");
    QTest::newRow("too many at once: the list changed, nothing was withdrawn")
        << many << 2.0 << QStringList();
    many.removeLast();
    QTest::newRow("as many as are asked about") << many << 2.0 << idsOf(many);
}

void TestWithdrawals::candidates()
{
    QFETCH(QList<Event>, gone);
    QFETCH(double, threshold);
    QFETCH(QStringList, candidates);
    QCOMPARE(idsOf(withdrawalCandidates(gone, QDate(2026, 12, 14), threshold)), candidates);
}

void TestWithdrawals::eventQueryAddress_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("eventId");
    QTest::addColumn<QString>("address");

    QTest::newRow("INGV") << "https://webservices.ingv.it/"
                          << "44000001"
                          << "https://webservices.ingv.it/fdsnws/event/1/query?eventid=44000001"
                             "&format=text";
    QTest::newRow("an EventID that tries to add a parameter")
        << "https://webservices.ingv.it"
        << "1&minmag=9#x"
        << "https://webservices.ingv.it/fdsnws/event/1/query?eventid=1%26minmag%3D9%23x"
           "&format=text";
    QTest::newRow("no EventID") << "https://webservices.ingv.it"
                                << ""
                                << "";
    QTest::newRow("a base with a query") << "https://example.org/?a=1"
                                         << "1"
                                         << "";
    QTest::newRow("not http") << "ftp://example.org"
                              << "1"
                              << "";
}

void TestWithdrawals::eventQueryAddress()
{
    QFETCH(QString, base);
    QFETCH(QString, eventId);
    QFETCH(QString, address);
    QCOMPARE(eventQueryUrl(base, eventId).toString(QUrl::FullyEncoded), address);
}

void TestWithdrawals::providerSays_data()
{
    QTest::addColumn<FdsnTestServer::Reply>("reply");
    QTest::addColumn<bool>("withdrawn");

    using fdsnreplies::kHeader;
    QTest::newRow("no content") << FdsnTestServer::Reply{204, "No Content", ""} << true;
    QTest::newRow("not found") << FdsnTestServer::Reply{404, "Not Found", "none"} << true;
    QTest::newRow("a list without it") << FdsnTestServer::Reply{200, "OK", kHeader} << true;
    QTest::newRow("still there, revised below the threshold")
        << FdsnTestServer::Reply{200, "OK",
                                 kHeader + "7|2026-12-13T10:00:00|42.6775|13.2575|9.2|AUTH||||ML|"
                                           "1.8|AUTH|Norcia (PG)\n"}
        << false;
    QTest::newRow("a failing service says nothing")
        << FdsnTestServer::Reply{500, "Internal Server Error", "boom"} << false;
    QTest::newRow("garbage says nothing")
        << FdsnTestServer::Reply{200, "OK", "<html>manutenzione</html>"} << false;
}

void TestWithdrawals::providerSays()
{
    QFETCH(FdsnTestServer::Reply, reply);
    QFETCH(bool, withdrawn);

    FdsnTestServer server;
    QVERIFY(server.start());
    server.route("/fdsnws/event/1/query?eventid=7&format=text", reply);
    // The second event is asked about after the first, whatever the first's answer.
    server.route("/fdsnws/event/1/query?eventid=8&format=text", {204, "No Content", ""});
    WithdrawalCheck check;
    QSignalSpy told(&check, &WithdrawalCheck::withdrawn);
    QSignalSpy asked(&server, &FdsnTestServer::requestReceived);
    check.check(server.baseUrl().toString(), {quakeAt("7", "2026-12-13T10:00:00", "3.4"),
                                              quakeAt("8", "2026-12-13T11:00:00", "2.9")});
    QTRY_COMPARE_WITH_TIMEOUT(told.size(), withdrawn ? 2 : 1, scaledMs(10000));
    QCOMPARE(told.last().at(0).value<Event>().id, QStringLiteral("8"));
    QCOMPARE(server.targets(), (QList<QByteArray>{"/fdsnws/event/1/query?eventid=7&format=text",
                                                  "/fdsnws/event/1/query?eventid=8&format=text"}));
}

QTEST_GUILESS_MAIN(TestWithdrawals)
#include "tst_withdrawals.moc"
