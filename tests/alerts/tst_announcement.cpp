#include "alerts/announcement.h"
#include "alerts/companions.h"
#include "readevents.h"

#include <QTest>
#include <QUrlQuery>

#include <ctime>

class TestAnnouncement : public QObject
{
    Q_OBJECT

private slots:
    void sentence_data();
    void sentence();
    void message();
    void shorten_data();
    void shorten();
    void spelled_data();
    void spelled();
    void pageAddress();
    void hostileTextStaysOneValue_data();
    void hostileTextStaysOneValue();
    void voiceOrder_data();
    void voiceOrder();
    void companionArguments_data();
    void companionArguments();
};

void TestAnnouncement::sentence_data()
{
    QTest::addColumn<QString>("dateTime");
    QTest::addColumn<QString>("magnitude");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("expected");

    QTest::newRow("example") << "24/05/2016 10.40.17        "
                             << "ML 2.3          "
                             << "3 km NE Norcia (PG)"
                             << "Rilevato alle 10 e 40 un evento sismico di magnitudo ML 2.3 "
                                "nella zona di 3 km NE Norcia (PG)";
    QTest::newRow("Mw dropped, zeros dropped")
        << "01/01/2017 00.05.00        "
        << "Mw 4.1          "
        << "zona Costa Calabra, sud"
        << "Rilevato alle 0 e 5 un evento sismico di magnitudo 4.1 nella zona di Costa Calabra sud";
    QTest::newRow("Ml and colon") << "31/12/2016 09.09.59        "
                                  << "Ml:3.0          "
                                  << "  Mar Ligure  "
                                  << "Rilevato alle 9 e 9 un evento sismico di magnitudo 3.0 "
                                     "nella zona di Mar Ligure";
    QTest::newRow("MW stays, Mwp partly") << "02/02/2016 23.59.00        "
                                          << "Mwp 5.0         "
                                          << "Zona Adriatico"
                                          << "Rilevato alle 23 e 59 un evento sismico di "
                                             "magnitudo p 5.0 nella zona di Zona Adriatico";
}

void TestAnnouncement::sentence()
{
    QFETCH(QString, dateTime);
    QFETCH(QString, magnitude);
    QFETCH(QString, place);
    QFETCH(QString, expected);
    QCOMPARE(announcementSentence(dateTime, spokenMagnitude(magnitude), spokenZone(place)),
             expected);
}

void TestAnnouncement::message()
{
    qputenv("TZ", "Europe/Rome");
    tzset();
    const Event event = readEvent(QStringLiteral("1234567|2016-05-24T08:40:17.150000|42.6775|"
                                                 "13.2575|9.2|AUTH||||ML|2.3|AUTH|3 km NE Norcia "
                                                 "(PG)"));
    QCOMPARE(messageText(event),
             QStringLiteral("Zona: 3 km NE Norcia (PG)|Data: 24/05/2016-10.40.17|Ml: ML 2.3|"
                            "Prof: 9.2km|Coor: 42.6775-13.2575|"));
}

void TestAnnouncement::shorten_data()
{
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("expected");

    const QString hundred =
        QString(49, QLatin1Char('a')) + QLatin1Char(' ') + QString(50, QLatin1Char('b'));
    QCOMPARE(hundred.size(), 100);
    QTest::newRow("100 kept") << hundred << hundred;
    QTest::newRow("101 cut at last space")
        << hundred + QLatin1Char('c') << QString(49, QLatin1Char('a')) + QLatin1Char(' ');
    QTest::newRow("space at 100") << QString(99, QLatin1Char('a')) + QStringLiteral(" tail")
                                  << QString(99, QLatin1Char('a')) + QLatin1Char(' ');
    QTest::newRow("no space in the first 100")
        << QString(100, QLatin1Char('x')) + QStringLiteral(" end") << QString();
    QTest::newRow("short") << "breve"
                           << "breve";
    QTest::newRow("empty") << ""
                           << "";
}

void TestAnnouncement::shorten()
{
    QFETCH(QString, sentence);
    QFETCH(QString, expected);
    QCOMPARE(shortenForPage(sentence), expected);
}

void TestAnnouncement::spelled_data()
{
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<QString>("expected");

    QTest::newRow("example")
        << "Rilevato alle 10 e 40 un evento sismico di magnitudo ML 2.3 nella zona di 3 km NE "
           "Norcia (PG)"
        << "rilevato alle 10 e 40 un evento sismico di magnitudo emme elle 2.3 nella zona di 3 km "
           "ne norcia (pg)";
    QTest::newRow("at the start") << "ML 2.3 a Norcia"
                                  << "ml 2.3 a norcia";
    QTest::newRow("at the end") << "magnitudo Ml"
                                << "magnitudo ml";
    QTest::newRow("every type") << "a MD b Mwp c Mb d Ms e"
                                << "a emme di b emme vu pi c emme bi d emme esse e";
    QTest::newRow("inside a word") << "a mlx b"
                                   << "a mlx b";
}

void TestAnnouncement::spelled()
{
    QFETCH(QString, sentence);
    QFETCH(QString, expected);
    QCOMPARE(spelledForPage(sentence), expected);
}

void TestAnnouncement::pageAddress()
{
    const QUrl url = speechPageUrl(QStringLiteral("magnitudo emme elle 2.3"),
                                   QUrl(QStringLiteral("http://127.0.0.1:8080")));
    QCOMPARE(url.toEncoded(),
             QByteArray("http://127.0.0.1:8080/html/tts-demo.php?module=p&class=generic"
                        "&function=tts&link=http://127.0.0.1:8080/text.to.speech"
                        "?voice=euritalianfemale%26action%3Dconvert%26speed%3D0%26text="
                        "magnitudo%2520emme%2520elle%25202.3"));
    // The site's own address, and the one it passes on, over TLS.
    const QUrl site = speechPageUrl(QString());
    QCOMPARE(site.scheme(), QStringLiteral("https"));
    QCOMPARE(site.host(), QStringLiteral("www.ispeech.org"));
    QVERIFY(QUrlQuery(site)
                .queryItemValue(QStringLiteral("link"), QUrl::FullyDecoded)
                .startsWith(QLatin1String("https://www.ispeech.org/text.to.speech?")));
}

void TestAnnouncement::hostileTextStaysOneValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ampersands") << "a&voice=x&action=y";
    QTest::newRow("encoded separators") << "a%26b=c %3D";
    QTest::newRow("fragment and query") << "a#b?c";
    QTest::newRow("accents") << "città di castello l´aquila";
}

void TestAnnouncement::hostileTextStaysOneValue()
{
    QFETCH(QString, text);
    const QUrlQuery outer(speechPageUrl(text));
    QCOMPARE(outer.queryItems().size(), 4);
    const QUrl link(outer.queryItemValue(QStringLiteral("link"), QUrl::FullyDecoded));
    QCOMPARE(link.path(), QStringLiteral("/text.to.speech"));
    const QUrlQuery inner(link);
    QCOMPARE(inner.queryItems().size(), 4);
    QCOMPARE(inner.queryItemValue(QStringLiteral("voice")), QStringLiteral("euritalianfemale"));
    QCOMPARE(inner.queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded), text);
}

void TestAnnouncement::voiceOrder_data()
{
    QTest::addColumn<bool>("sapi5");
    QTest::addColumn<bool>("parlon5");
    QTest::addColumn<bool>("sapi4");
    QTest::addColumn<bool>("parlon4");
    QTest::addColumn<bool>("page");
    QTest::addColumn<Voice>("expected");

    QTest::newRow("Sapi 5 present") << true << true << false << false << false << Voice::Parlon5;
    QTest::newRow("Sapi 5 and page, present")
        << true << true << false << false << true << Voice::Parlon5;
    QTest::newRow("Sapi 5 and page, absent")
        << true << false << false << false << true << Voice::Page;
    QTest::newRow("Sapi 5 absent, Sapi 4 present")
        << true << false << true << true << false << Voice::Parlon4;
    QTest::newRow("Sapi 4 present") << false << true << true << true << true << Voice::Parlon4;
    QTest::newRow("Sapi 4 absent") << false << false << true << false << false << Voice::Sound;
    QTest::newRow("page") << false << true << false << true << true << Voice::Page;
    QTest::newRow("nothing checked") << false << true << false << true << false << Voice::Sound;
}

void TestAnnouncement::voiceOrder()
{
    QFETCH(bool, sapi5);
    QFETCH(bool, parlon5);
    QFETCH(bool, sapi4);
    QFETCH(bool, parlon4);
    QFETCH(bool, page);
    QFETCH(Voice, expected);
    QCOMPARE(chooseVoice({sapi5, parlon5, sapi4, parlon4, page}), expected);
}

void TestAnnouncement::companionArguments_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("argument");

    const QString nul(QChar(0));
    const QString volcano = QString::fromUtf8("\xF0\x9F\x8C\x8B"); // two UTF-16 units
    QTest::newRow("plain text as it is") << "Zona: Cà \"Nova\"; $(x) `y` > z|"
                                         << "Zona: Cà \"Nova\"; $(x) `y` > z|";
    QTest::newRow("a NUL no longer cuts it") << "Zona: before" + nul + "after"
                                             << "Zona: beforeafter";
    QTest::newRow("control characters and escapes go")
        << "Zona:\x01 \x1b[2JNorcia\t\r\n\x7f" + QString(QChar(0x9B)) + "(PG)"
        << "Zona: [2JNorcia(PG)";
    QTest::newRow("cut to its most characters")
        << "Zona: " + QString(200 * 1024, QLatin1Char('x'))
        << "Zona: " + QString(kMaxCompanionArgument - 6, QLatin1Char('x'));
    QTest::newRow("never inside a character")
        << QString(kMaxCompanionArgument - 1, QLatin1Char('x')) + volcano
        << QString(kMaxCompanionArgument - 1, QLatin1Char('x'));
    QTest::newRow("a character that fits whole")
        << QString(kMaxCompanionArgument - 2, QLatin1Char('x')) + volcano + "x"
        << QString(kMaxCompanionArgument - 2, QLatin1Char('x')) + volcano;
}

void TestAnnouncement::companionArguments()
{
    QFETCH(QString, text);
    QFETCH(QString, argument);
    QCOMPARE(companionArgument(text), argument);
}

QTEST_GUILESS_MAIN(TestAnnouncement)
#include "tst_announcement.moc"
