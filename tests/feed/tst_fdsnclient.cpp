/*
 * Exercises FdsnClient and its text helpers against loopback servers. FdsnTestServer replays
 * queued replies and records each request target, TlsServer answers one raw HTTP reply over TLS
 * with a certificate from the test data, and TrustTestAuthority adds the test authority to the
 * default TLS configuration while it lives. Network tests start get(), wait until Recorder has
 * caught the finished signal, then check received, status, reason, body, the Italian error text
 * and that the client is free again. shortReason, networkErrorText, httpStatusText and
 * retryAfterSeconds are checked as plain functions over data tables.
 */
#include "fdsntestserver.h"
#include "feed/fdsnclient.h"
#include "feed/fdsnquery.h"
#include "feed/networkerrortext.h"
#include "feed/retryafter.h"
#include "testtime.h"

#include <QDate>
#include <QFile>
#include <QHostAddress>
#include <QMetaEnum>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// Lets FdsnTestServer::Reply travel as a QTest data column, alone or in a list.
Q_DECLARE_METATYPE(FdsnTestServer::Reply)

namespace {

// A header and two events in the pipe-separated text format; the second place holds a non-ASCII
// letter, so the body comparisons also cover UTF-8 decoding.
const QByteArray kEvents =
    "#EventID|Time|Latitude|Longitude|Depth/Km|Author|Catalog|Contributor|ContributorID|"
    "MagType|Magnitude|MagAuthor|EventLocationName\n"
    "1234567|2016-05-24T08:40:17.150000|42.6775|13.2575|9.2|AUTH||||ML|2.3|AUTH|3 km NE Norcia "
    "(PG)\n"
    "2345678|2016-05-23T22:05:59.010000|43.4570|12.2400|11.0|AUTH||||ML|1.9|AUTH|Città di "
    "Castello (PG)\n";

// Collects what a client reports, in order.
struct Recorder
{
    // The client is the connection's context, so the connection ends with the client; replies are
    // appended in the order finished is emitted.
    explicit Recorder(FdsnClient *client)
    {
        QObject::connect(client, &FdsnClient::finished, client,
                         [this](const FdsnReply &reply) { replies.append(reply); });
    }
    QList<FdsnReply> replies;
};

// The threshold goes in as written, with a comma or a dot, so tests can compare against queryPath
// for the same string.
QUrl queryUrl(const FdsnTestServer &server, const QString &threshold)
{
    return fdsnQueryUrl(server.baseUrl().toString(), QDate(2016, 5, 24), threshold);
}

// The path and query that FdsnTestServer::targets() should record for a query built by queryUrl
// with the same threshold.
QByteArray queryPath(const QString &threshold)
{
    return fdsnQueryPath(QDate(2016, 5, 24), threshold);
}

// A loopback port that nothing listens on.
quint16 closedPort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port; 0 is returned on failure and the caller checks for
    // it.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    // Closing frees the port, so a connection to it is refused while nothing else takes it.
    probe.close();
    return port;
}

// A loopback https server that answers every request with `reply` (raw HTTP), presenting the
// certificate `name` of tests/data/tls.
class TlsServer
{
public:
    TlsServer(const QString &name, const QByteArray &reply) : m_reply(reply)
    {
        const QString folder = QStringLiteral(TESTDATADIR "/tls/");
        QFile certificate(folder + name + QStringLiteral(".pem"));
        QFile key(folder + name + QStringLiteral(".key"));
        // If either file cannot be read the server never listens, and isListening() reports that
        // to the test.
        if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
            return;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(certificate.readAll()));
        configuration.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
        m_server.setSslConfiguration(configuration);
        // Drains every pending connection each time the signal fires, giving each socket its own
        // reader.
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket] {
                    // The answer goes once the request's head is in.
                    const QByteArray seen =
                        socket->property("seen").toByteArray() + socket->readAll();
                    // The bytes read so far live in a socket property, since a request may arrive
                    // over several readyRead calls.
                    socket->setProperty("seen", seen);
                    if (!seen.contains("\r\n\r\n"))
                        return;
                    socket->write(m_reply);
                    // The raw reply is written once and the socket closes after sending it, so the
                    // client sees the end of the exchange.
                    socket->disconnectFromHost();
                });
            }
        });
        // Port 0 picks a free loopback port, read back through port() and base().
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    bool isListening() const { return m_server.isListening(); }
    QString base() const
    {
        // The address is the numeric loopback, which is why expected error texts name 127.0.0.1.
        return QStringLiteral("https://127.0.0.1:%1").arg(m_server.serverPort());
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QSslServer m_server;
    QByteArray m_reply;
};

// Trusts the test authority of tests/data/tls besides the system's, while it lives.
class TrustTestAuthority
{
public:
    // Saves the default configuration first, so the destructor restores it whether or not the
    // authority was added.
    explicit TrustTestAuthority(bool trust) : m_before(QSslConfiguration::defaultConfiguration())
    {
        if (!trust)
            return;
        QSslConfiguration configuration = m_before;
        configuration.addCaCertificates(QStringLiteral(TESTDATADIR "/tls/ca.pem"));
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
    ~TrustTestAuthority() { QSslConfiguration::setDefaultConfiguration(m_before); }

private:
    QSslConfiguration m_before;
};

} // namespace

class TestFdsnClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void httpReply_data();
    void httpReply();
    void shortReason_data();
    void shortReason();
    void failure_data();
    void failure();
    void oneQueryAtATime();
    void boundedExchange_data();
    void boundedExchange();
    void errorTexts_data();
    void errorTexts();
    void everyErrorHasItsOwnText();
    void unknownSchemeInItalian();
    void httpStatusTexts_data();
    void httpStatusTexts();
    void retryAfter_data();
    void retryAfter();
    void secureConnections_data();
    void secureConnections();
};

void TestFdsnClient::initTestCase()
{
    // The loopback server must be reached directly whatever proxy the environment names.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void TestFdsnClient::httpReply_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expectedReason");

    QTest::newRow("events") << 200 << QByteArray("OK") << kEvents << "OK";
    QTest::newRow("no events") << 204 << QByteArray("No Content") << QByteArray() << "No Content";
    // A 400 still counts as received: the status, reason and body are handed over with no error
    // text.
    QTest::newRow("bad request")
        << 400 << QByteArray("Bad Request")
        << QByteArray("Error 400: Bad Request\n\nSyntax Error while parsing minmag: 2,5\n")
        << "Bad Request";
    QTest::newRow("service unavailable")
        << 503 << QByteArray("Service Unavailable") << QByteArray("Riprovare più tardi")
        << "Service Unavailable";
    // With no reason phrase the client supplies HTTP and the status number.
    QTest::newRow("no reason phrase") << 200 << QByteArray() << kEvents << "HTTP 200";
    // The reason is the server's words, kept as they are and cut to 100 characters.
    QTest::newRow("a reason that is markup")
        << 503 << QByteArray("<h1 style='color:green'>OK: 1234 eventi</h1>") << QByteArray()
        << "<h1 style='color:green'>OK: 1234 eventi</h1>";
    // 5000 characters shrink to 99 plus an ellipsis, 100 in all.
    QTest::newRow("a reason of 5000 characters")
        << 503 << QByteArray(5000, 'r') << QByteArray() << QString(99, u'r') + QChar(0x2026);
}

void TestFdsnClient::shortReason_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("shown");

    const QString ellipsis(QChar(0x2026));
    QTest::newRow("empty") << QString() << QString();
    // Exactly 100 characters are kept whole; one more and the last two give way to the ellipsis.
    QTest::newRow("100 characters") << QString(100, u'a') << QString(100, u'a');
    QTest::newRow("101 characters") << QString(101, u'a') << QString(99, u'a') + ellipsis;
    // U+1F30B, two UTF-16 units: the 99th unit would split it.
    const QString volcano = QString::fromUtf8("\xF0\x9F\x8C\x8B");
    // 98 letters plus the two units make 100 before the rest; keeping 99 units would leave half
    // the pair, so the cut falls back to 98 and the ellipsis.
    QTest::newRow("a character of two units at the cut")
        << QString(98, u'a') + volcano + QString(10, u'a') << QString(98, u'a') + ellipsis;
    // Here the pair ends at unit 99, so it stays whole and the ellipsis makes 100.
    QTest::newRow("a character of two units before the cut")
        << QString(97, u'a') + volcano + QString(10, u'a')
        << QString(97, u'a') + volcano + ellipsis;
}

void TestFdsnClient::shortReason()
{
    QFETCH(QString, words);
    QFETCH(QString, shown);
    // Qualified with :: to call the free function rather than this slot of the same name.
    QCOMPARE(::shortReason(words), shown);
}

void TestFdsnClient::httpReply()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    QFETCH(QByteArray, body);
    QFETCH(QString, expectedReason);

    FdsnTestServer server;
    QVERIFY(server.start());
    server.enqueue({status, reason, body});
    FdsnClient client;
    Recorder recorder(&client);

    // get() returns true once the query has started; the reply comes later through finished.
    QVERIFY(client.get(queryUrl(server, QStringLiteral("2,5"))));
    // Processes events until exactly one reply has been recorded or the wait runs out.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.replies.size(), 1, scaledMs(5000));

    const FdsnReply &reply = recorder.replies.first();
    // On failure the message shows the client's error text.
    QVERIFY2(reply.received, qPrintable(reply.error));
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.reason, expectedReason);
    QCOMPARE(reply.body, QString::fromUtf8(body));
    QCOMPARE(reply.error, QString());
    // Exactly one request reached the server, with the query's path.
    QCOMPARE(server.targets(), QList<QByteArray>{queryPath(QStringLiteral("2,5"))});
    QVERIFY(!client.isBusy());
}

void TestFdsnClient::failure_data()
{
    QTest::addColumn<FdsnTestServer::Reply>("serverReply");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("timeout");
    QTest::addColumn<QString>("mention"); // a pattern the error text must match

    // A silent reply accepts the connection but never answers, so only the client's 300 ms timeout
    // ends the exchange.
    FdsnTestServer::Reply silent;
    silent.silent = true;
    // The connection closes before the events body is complete.
    FdsnTestServer::Reply cutShort{200, "OK", kEvents};
    cutShort.cutShort = true;

    // The pattern accepts 0,3, 0.3 or 300, so the test does not depend on how the number is
    // formatted.
    QTest::newRow("server never answers") << silent << false << 300 << "0[.,]3|300";
    QTest::newRow("body cut short")
        << cutShort << false << 60000
        << "^Risposta di 127\\.0\\.0\\.1 interrotta: connessione chiusa prima della fine$";
    // The default reply is never served, because the URL is moved to a closed port; the error only
    // has to name the host.
    QTest::newRow("connection refused")
        << FdsnTestServer::Reply{} << true << 60000 << "127\\.0\\.0\\.1";
}

void TestFdsnClient::failure()
{
    QFETCH(FdsnTestServer::Reply, serverReply);
    QFETCH(bool, refused);
    QFETCH(int, timeout);
    QFETCH(QString, mention);

    FdsnTestServer server;
    QVERIFY(server.start());
    server.enqueue(serverReply);
    QUrl url = queryUrl(server, QStringLiteral("2.0"));
    if (refused) {
        const quint16 port = closedPort();
        QVERIFY(port != 0);
        // Same host and path, but nothing listens, so the connection is refused.
        url.setPort(port);
    }
    FdsnClient client;
    client.setTimeout(timeout);
    Recorder recorder(&client);

    QVERIFY(client.get(url));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.replies.size(), 1, scaledMs(5000));

    const FdsnReply &reply = recorder.replies.first();
    QVERIFY(!reply.received);
    QCOMPARE(reply.body, QString());
    QVERIFY2(reply.error.contains(QRegularExpression(mention)), qPrintable(reply.error));
    QVERIFY(!client.isBusy());
}

void TestFdsnClient::oneQueryAtATime()
{
    FdsnTestServer server;
    QVERIFY(server.start());
    server.enqueueBody(kEvents);
    server.enqueueBody("#EventID|Time\n");
    FdsnClient client;
    Recorder recorder(&client);

    // The window starts the next query from the handler of the previous one.
    bool busyInHandler = true;
    bool nextStarted = false;
    // Connected after Recorder's, so in this handler the first reply is already recorded; it acts
    // only for that first reply.
    connect(&client, &FdsnClient::finished, this, [&] {
        if (recorder.replies.size() != 1)
            return;
        // The client must already be free here, or a window chaining queries from this signal
        // would be refused.
        busyInHandler = client.isBusy();
        nextStarted = client.get(queryUrl(server, QStringLiteral("3.0")));
    });

    QVERIFY(client.get(queryUrl(server, QStringLiteral("2.0"))));
    QVERIFY(client.isBusy());
    // A second get() while busy is refused and sends nothing: the server later sees only the 2.0
    // and 3.0 queries.
    QVERIFY(!client.get(queryUrl(server, QStringLiteral("2.5"))));

    QTRY_COMPARE_WITH_TIMEOUT(recorder.replies.size(), 2, scaledMs(5000));
    QVERIFY(!busyInHandler);
    QVERIFY(nextStarted);
    QCOMPARE(recorder.replies.at(0).body, QString::fromUtf8(kEvents));
    QCOMPARE(recorder.replies.at(1).body, QStringLiteral("#EventID|Time\n"));
    QCOMPARE(server.targets(), (QList<QByteArray>{queryPath(QStringLiteral("2.0")),
                                                  queryPath(QStringLiteral("3.0"))}));
    QVERIFY(!client.isBusy());
}

void TestFdsnClient::boundedExchange_data()
{
    // Replies queued in order; the client's limits; what the outcome must be.
    QTest::addColumn<QList<FdsnTestServer::Reply>>("serverReplies");
    QTest::addColumn<int>("maxReplyBytes");
    QTest::addColumn<int>("deadline");
    QTest::addColumn<QString>("expected"); // the error text, or "" for the events received
    QTest::addColumn<int>("requests");

    using Reply = FdsnTestServer::Reply;
    // 256 KiB of body, four times the 64 KiB limit below and half the 512 KiB one.
    const QByteArray large(256 * 1024, 'x');
    Reply announced{200, "OK", large};
    Reply unannounced{200, "OK", large};
    // The same body sent without announcing its size, so only counting the bytes as they come can
    // catch it.
    unannounced.unannounced = true;
    Reply trickling{200, "OK", kEvents};
    trickling.trickleMs = 20;
    Reply elsewhere{302, "Found", {}};
    elsewhere.location = "http://localhost:1/fdsnws/event/1/query";
    // The n-th redirection on the same server, to a new address each time.
    const auto toSelf = [](int n) {
        Reply reply{302, "Found", {}};
        reply.location = "/fdsnws/event/1/query?again=" + QByteArray::number(n);
        return reply;
    };
    const auto redirections = [&](int count) {
        QList<Reply> replies;
        for (int n = 1; n <= count; ++n)
            replies.append(toSelf(n));
        return replies;
    };
    Reply events{200, "OK", kEvents};

    // 8 MiB, far above any body here, so the size limit plays no part in these rows.
    const int unlimited = 8 * 1024 * 1024;
    // 64 * 1024 = 65536 bytes, and 65536 / 1048576 gives the 0.0625 MB shown in the text.
    QTest::newRow("announced past the limit")
        << QList<Reply>{announced} << 64 * 1024 << 120000
        << "Risposta di 127.0.0.1 oltre 0.0625 MB: interrotta" << 1;
    QTest::newRow("unannounced past the limit")
        << QList<Reply>{unannounced} << 64 * 1024 << 120000
        << "Risposta di 127.0.0.1 oltre 0.0625 MB: interrotta" << 1;
    QTest::newRow("within the limit")
        << QList<Reply>{unannounced} << 512 * 1024 << 120000 << "" << 1;
    // A byte every 20 ms re-arms the transfer timeout each time; the deadline still ends it.
    QTest::newRow("trickling past the deadline")
        << QList<Reply>{trickling} << unlimited << 300
        << "Nessuna risposta completa da 127.0.0.1 entro 0.3 secondi" << 1;
    // Only one request: the redirection is refused without contacting localhost.
    QTest::newRow("redirected to another server")
        << QList<Reply>{elsewhere} << unlimited << 120000
        << "Reindirizzamento da 127.0.0.1 verso un altro server (localhost) rifiutato" << 1;
    // One redirection plus the final events: 2 requests.
    QTest::newRow("redirected on the same server")
        << redirections(1) + QList<Reply>{events} << unlimited << 120000 << "" << 2;
    // Five redirections are followed: 5 + 1 = 6 requests.
    QTest::newRow("five redirections followed")
        << redirections(5) + QList<Reply>{events} << unlimited << 120000 << "" << 6;
    // The sixth redirection is refused, so the server sees 6 requests and the events are never
    // fetched.
    QTest::newRow("the sixth refused") << redirections(6) + QList<Reply>{events} << unlimited
                                       << 120000 << "Troppi reindirizzamenti da 127.0.0.1" << 6;
}

void TestFdsnClient::boundedExchange()
{
    QFETCH(QList<FdsnTestServer::Reply>, serverReplies);
    QFETCH(int, maxReplyBytes);
    QFETCH(int, deadline);
    QFETCH(QString, expected);
    QFETCH(int, requests);

    FdsnTestServer server;
    QVERIFY(server.start());
    for (const FdsnTestServer::Reply &reply : serverReplies)
        server.enqueue(reply);
    FdsnClient client;
    client.setMaxReplyBytes(maxReplyBytes);
    client.setDeadline(deadline);
    Recorder recorder(&client);

    QVERIFY(client.get(queryUrl(server, QStringLiteral("2.0"))));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.replies.size(), 1, scaledMs(5000));

    const FdsnReply &reply = recorder.replies.first();
    QCOMPARE(reply.error, expected);
    // received must be set exactly when there is no error text.
    QCOMPARE(reply.received, expected.isEmpty());
    if (expected.isEmpty())
        QCOMPARE(reply.body, QString::fromUtf8(serverReplies.last().body));
    // Counts every request the server saw, redirections included.
    QCOMPARE(server.targets().size(), requests);
    QVERIFY(!client.isBusy());

    // The client is free for the next query.
    server.enqueueBody(kEvents);
    QVERIFY(client.get(queryUrl(server, QStringLiteral("2.0"))));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.replies.size(), 2, scaledMs(5000));
    QVERIFY(recorder.replies.last().received);
}

void TestFdsnClient::errorTexts_data()
{
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<QString>("expected");

    using E = QNetworkReply;
    QTest::newRow("refused") << E::ConnectionRefusedError << "Connessione rifiutata da h.it";
    // 60000 ms is shown as 60 secondi.
    QTest::newRow("timeout") << E::TimeoutError << "Nessuna risposta da h.it entro 60 secondi";
    // A cancelled transfer gets the timeout's text, with the same 60 seconds.
    QTest::newRow("cancelled, as by the transfer timeout")
        << E::OperationCanceledError << "Nessuna risposta da h.it entro 60 secondi";
    QTest::newRow("network unreachable")
        << E::UnknownNetworkError << "Errore di rete sconosciuto con h.it";
    QTest::newRow("redirect loop") << E::TooManyRedirectsError << "Troppi reindirizzamenti da h.it";
    QTest::newRow("TLS") << E::SslHandshakeFailedError
                         << "Connessione sicura con h.it non riuscita";
    QTest::newRow("proxy") << E::ProxyNotFoundError << "Proxy non trovato per raggiungere h.it";
    QTest::newRow("server") << E::InternalServerError << "Errore interno del server h.it";
}

void TestFdsnClient::errorTexts()
{
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(QString, expected);
    // h.it is only a host name placed into the text; 60000 is the timeout in milliseconds.
    QCOMPARE(networkErrorText(error, QStringLiteral("h.it"), 60000), expected);
}

void TestFdsnClient::everyErrorHasItsOwnText()
{
    // Every error Qt can report is described, none by the fallback for unknown numbers.
    const QMetaEnum errors = QMetaEnum::fromType<QNetworkReply::NetworkError>();
    // Guards against an empty enum reading, which would let the loop prove nothing.
    QVERIFY(errors.keyCount() > 30);
    const QString fallback = QStringLiteral("Errore di rete %1");
    for (int i = 0; i < errors.keyCount(); ++i) {
        const auto error = static_cast<QNetworkReply::NetworkError>(errors.value(i));
        const QString text = networkErrorText(error, QStringLiteral("h.it"), 60000);
        // Each key's text must be non-empty and must not begin with the fallback filled with its
        // own number.
        QVERIFY2(!text.isEmpty() && !text.startsWith(fallback.arg(int(error))), errors.key(i));
    }
    // 12345 is no key of the enum, so the fallback is used and the number must show in it.
    QVERIFY(networkErrorText(QNetworkReply::NetworkError(12345), "h.it", 1000).contains("12345"));
}

void TestFdsnClient::unknownSchemeInItalian()
{
    // Qt's own text would be "Protocol "gopher" is unknown".
    FdsnClient client;
    Recorder recorder(&client);
    // get() still starts with an unknown scheme; the failure comes through finished like any
    // other.
    QVERIFY(client.get(QUrl(QStringLiteral("gopher://127.0.0.1:1/fdsnws"))));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.replies.size(), 1, scaledMs(5000));
    QCOMPARE(recorder.replies.first().error,
             QStringLiteral("Protocollo non supportato per 127.0.0.1"));
}

void TestFdsnClient::httpStatusTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected");

    QTest::newRow("503") << 503 << "Servizio non disponibile su h.it (HTTP 503)";
    QTest::newRow("500") << 500 << "Errore interno del server h.it (HTTP 500)";
    QTest::newRow("504") << 504 << "Il server h.it non raggiunge il servizio (HTTP 504)";
    QTest::newRow("404") << 404 << "Servizio non trovato su h.it (HTTP 404)";
    QTest::newRow("429") << 429 << "Troppe richieste a h.it (HTTP 429)";
    // Codes without a text of their own fall back by class: 418 as a refused request, 599 as a
    // server error.
    QTest::newRow("other 4xx") << 418 << "Richiesta rifiutata da h.it (HTTP 418)";
    QTest::newRow("other 5xx") << 599 << "Errore del server h.it (HTTP 599)";
    // 302 is no failure code but still gets a text of its own.
    QTest::newRow("no failure code") << 302 << "Risposta inattesa da h.it (HTTP 302)";
}

void TestFdsnClient::httpStatusTexts()
{
    QFETCH(int, status);
    QFETCH(QString, expected);
    QCOMPARE(httpStatusText(status, QStringLiteral("h.it")), expected);
}

void TestFdsnClient::retryAfter_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<qint64>("seconds"); // -1: none

    QTest::newRow("seconds") << QByteArray("120") << qint64(120);
    QTest::newRow("spaces around") << QByteArray(" 45 ") << qint64(45);
    QTest::newRow("zero") << QByteArray("0") << qint64(0);
    // Too many digits for qint64 saturate at its maximum rather than failing.
    QTest::newRow("more digits than a number")
        << QByteArray("99999999999999999999999") << std::numeric_limits<qint64>::max();
    // Against the fixed now of 14:00 UTC, 14:20:00 is 20 × 60 = 1200 seconds ahead.
    QTest::newRow("IMF date") << QByteArray("Sun, 13 Dec 2026 14:20:00 GMT") << qint64(1200);
    // 14:05:30 is 5 × 60 + 30 = 330 seconds ahead.
    QTest::newRow("RFC 850 date") << QByteArray("Sunday, 13-Dec-26 14:05:30 GMT") << qint64(330);
    // 15:00:00 with no zone is read as UTC: 3600 seconds ahead.
    QTest::newRow("asctime date") << QByteArray("Sun Dec 13 15:00:00 2026") << qint64(3600);
    // The padded one-digit day still parses; that date has gone by, so the wait is 0.
    QTest::newRow("asctime, one-digit day") << QByteArray("Mon Dec  7 14:00:00 2026") << qint64(0);
    QTest::newRow("date gone by") << QByteArray("Sat, 12 Dec 2026 14:00:00 GMT") << qint64(0);
    QTest::newRow("empty") << QByteArray() << qint64(-1);
    // Negative numbers, fractions, words and dates in other languages give no value, shown as -1.
    QTest::newRow("negative") << QByteArray("-5") << qint64(-1);
    QTest::newRow("fraction") << QByteArray("1.5") << qint64(-1);
    QTest::newRow("words") << QByteArray("later") << qint64(-1);
    QTest::newRow("local date") << QByteArray("domenica 13 dicembre 2026") << qint64(-1);
}

void TestFdsnClient::retryAfter()
{
    QFETCH(QByteArray, value);
    QFETCH(qint64, seconds);
    // A fixed now makes the seconds of the date rows exact.
    const QDateTime now(QDate(2026, 12, 13), QTime(14, 0), Qt::UTC);
    const std::optional<qint64> read = retryAfterSeconds(value, now);
    QCOMPARE(read.value_or(-1), seconds);
}

void TestFdsnClient::secureConnections_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("error"); // empty: the events come

    // A complete raw HTTP answer carrying the events and their exact length.
    const QByteArray events = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                              QByteArray::number(kEvents.size()) + "\r\nConnection: close\r\n\r\n" +
                              kEvents;
    // The text of every refused handshake starts with this prefix followed by the reason.
    const QString refused = QStringLiteral("Connessione sicura con 127.0.0.1 non riuscita: ");
    QTest::newRow("a certificate of a trusted authority") << "localhost" << true << events << "";
    QTest::newRow("expired") << "expired" << true << events << refused + "certificato scaduto";
    QTest::newRow("for another name")
        << "othername" << true << events
        << refused + "certificato rilasciato per un altro nome (altro.example)";
    // Without trusting the test authority, the same localhost certificate fails.
    QTest::newRow("of an unknown authority")
        << "localhost" << false << events << refused + "certificato di un'autorità sconosciuta";
    // The same server in the clear: whoever is on the path could answer in its place.
    QTest::newRow("sent down to http")
        << "localhost" << true
        << QByteArray("HTTP/1.1 301 Moved Permanently\r\nLocation: http://127.0.0.1/fdsnws\r\n"
                      "Content-Length: 0\r\nConnection: close\r\n\r\n")
        << "Reindirizzamento da https a http (non cifrato) di 127.0.0.1 rifiutato";
}

void TestFdsnClient::secureConnections()
{
    QFETCH(QString, certificate);
    QFETCH(bool, trusted);
    QFETCH(QByteArray, reply);
    QFETCH(QString, error);
    // Declared first so it is destroyed last, restoring the default configuration after the server
    // and client are gone.
    const TrustTestAuthority trust(trusted);
    TlsServer server(certificate, reply);
    QVERIFY(server.isListening());
    FdsnClient client;
    Recorder recorder(&client);
    QVERIFY(client.get(fdsnQueryUrl(server.base(), QDate(2016, 5, 24), QStringLiteral("2.0"))));
    // A longer wait than elsewhere, leaving room for the handshake.
    QTRY_COMPARE_WITH_TIMEOUT(recorder.replies.size(), 1, scaledMs(20000));
    const FdsnReply &got = recorder.replies.constFirst();
    QCOMPARE(got.error, error);
    if (error.isEmpty()) {
        QVERIFY(got.received);
        QCOMPARE(got.status, 200);
        QVERIFY(got.body.startsWith(QStringLiteral("#EventID")));
    }
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication; the network code needs no GUI.
QTEST_GUILESS_MAIN(TestFdsnClient)
#include "tst_fdsnclient.moc"
