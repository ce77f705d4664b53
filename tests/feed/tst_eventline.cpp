/*
 * Tests the reader of a pipe-separated earthquake reply. It covers text normalisation, header
 * detection and filter words, reading one line into an Event, and reading a whole reply into
 * events, display lines and a status text. parseEvent turns thirteen or more fields into typed
 * values and a fixed-width display line, which listRow strips of its magnitude and separators.
 * parseReply normalises the text, reads every line after the header in reply order, matches the
 * filter against the whole place and reports skipped or left-out lines. Times arrive in UTC and
 * are shown in the local zone, which initTestCase fixes so the expected texts hold.
 */
#include "feed/eventline.h"

#include <QTest>
#include <QTimeZone>

#include <cstring>
#include <ctime>

namespace {

// A reply line with the given time, place and columns; the other fields hold what INGV sends.
QString replyLine(const QString &time, const QString &place, const QString &magnitude = "2.3",
                  const QString &depth = "9.2", const QString &latitude = "42.6775",
                  const QString &magnitudeType = "ML")
{
    // Fields follow the header's order: id, time, latitude, longitude, depth, author, three empty
    // ones, magnitude type, magnitude, magnitude author and place. The multi-argument arg() fills
    // all six placeholders in one pass, so a % inside a value stays as it is.
    return QStringLiteral("1234567|%1|%2|13.2575|%3|AUTH||||%4|%5|AUTH|%6")
        .arg(time, latitude, depth, magnitudeType, magnitude, place);
}

const QString kHeader = QStringLiteral(
    "#EventID|Time|Latitude|Longitude|Depth/Km|Author|Catalog|Contributor|ContributorID|"
    "MagType|Magnitude|MagAuthor|EventLocationName");

const QString kNorcia = QStringLiteral(
    "1234567|2016-05-24T08:40:17.150000|42.6775|13.2575|9.2|AUTH||||ML|2.3|AUTH|3 km NE Norcia "
    "(PG)");
// After the magnitude and a '|', the display line pads the place to 37, the local time to 27, type
// and magnitude to 16, depth to 14 and latitude to 12, and leaves the longitude as it is. The
// place ends before its bracket and the space before it.
const QString kNorciaLine = QStringLiteral(
    "2.3|3 km NE Norcia                       |24/05/2016 10.40.17        |ML 2.3          "
    "|9.2           |42.6775     |13.2575");

const QString kVisso = QStringLiteral(
    "7654321|2016-05-24T07:12:03.480000|42.9310|13.0880|8.1|AUTH||||Mw|3.1|AUTH|Visso (MC)");
const QString kVissoLine = QStringLiteral(
    "3.1|Visso                                |24/05/2016 09.12.03        |Mw 3.1          "
    "|8.1           |42.9310     |13.0880");

// 22:05:59 UTC the evening before becomes 00.05.59 local time, and the accented letter takes one
// column of the 37.
const QString kCastello = QStringLiteral(
    "2345678|2016-05-23T22:05:59.010000|43.4570|12.2400|11.0|AUTH||||ML|1.9|AUTH|Città di "
    "Castello (PG)");
const QString kCastelloLine = QStringLiteral(
    "1.9|Città di Castello                    |24/05/2016 00.05.59        |ML 1.9          "
    "|11.0          |43.4570     |12.2400");

// Header, then each event followed by a line feed, so the last event is complete. Rows that test a
// missing final line feed build the text by hand.
QString reply(const QStringList &events)
{
    QString text = kHeader + QLatin1Char('\n');
    for (const QString &event : events)
        text += event + QLatin1Char('\n');
    return text;
}

} // namespace

class TestEventLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void normaliseReplyText_data();
    void normaliseReplyText();
    void hasEventHeader_data();
    void hasEventHeader();
    void filterWord_data();
    void filterWord();

    void parseEvent_data();
    void parseEvent();
    void parseEventRefuses_data();
    void parseEventRefuses();
    void refusalTexts_data();
    void refusalTexts();

    void typedEvent_data();
    void typedEvent();
    void numbersAsToDouble_data();
    void numbersAsToDouble();

    void parseReply_data();
    void parseReply();
    void parseReplySkipsBadLines_data();
    void parseReplySkipsBadLines();
    void parseReplyListsAtMost();

    void listRow_data();
    void listRow();
};

void TestEventLine::initTestCase()
{
    // The expected local times assume this zone, two hours ahead of UTC in summer and one in
    // winter. tzset makes the C library take the new TZ before any time is converted.
    qputenv("TZ", "Europe/Rome");
    tzset();
    // Without the zone data none of the expected times can hold, so a failure here stops the run
    // with a reason.
    QVERIFY2(QTimeZone("Europe/Rome").isValid(), "the time-zone data for Europe/Rome is missing");
}

void TestEventLine::normaliseReplyText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // A vowel followed by an apostrophe becomes that vowel with a grave accent. An apostrophe
    // anywhere else, after a consonant, a capital vowel or an accented vowel, becomes the acute
    // accent sign.
    QTest::newRow("accented a") << "Citta' di Castello"
                                << "Città di Castello";
    QTest::newRow("every vowel") << "a' e' i' o' u'"
                                 << "à è ì ò ù";
    QTest::newRow("apostrophe after a consonant") << "L'Aquila"
                                                  << "L´Aquila";
    QTest::newRow("upper-case vowel") << "E' PERUGIA"
                                      << "E´ PERUGIA";
    QTest::newRow("vowel then two apostrophes") << "Forli''"
                                                << "Forlì´";
    QTest::newRow("within a reply line")
        << "1|2016-05-24T08:40:17|43.1|11.9|8.0|AUTH||||ML|2.0|AUTH|Sant'Angelo a Scala (AV)\n"
        << "1|2016-05-24T08:40:17|43.1|11.9|8.0|AUTH||||ML|2.0|AUTH|Sant´Angelo a Scala (AV)\n";
    QTest::newRow("nothing to replace") << "3 km NE Norcia (PG)"
                                        << "3 km NE Norcia (PG)";
}

void TestEventLine::normaliseReplyText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);

    QCOMPARE(::normaliseReplyText(text), expected);
}

void TestEventLine::hasEventHeader_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");

    // The header may follow other text, but only as written: lower case or a missing '#' doesn't
    // count, nor does empty text.
    QTest::newRow("reply") << reply({kNorcia}) << true;
    QTest::newRow("header only") << kHeader << true;
    QTest::newRow("after other text") << "Service notice\n" + kHeader << true;
    QTest::newRow("lower case") << "#eventid|time|latitude" << false;
    QTest::newRow("without hash") << "EventID|Time|Latitude" << false;
    QTest::newRow("error page") << "Error 400: Bad Request\n\nSyntax Error" << false;
    QTest::newRow("empty") << "" << false;
}

void TestEventLine::hasEventHeader()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);

    QCOMPARE(::hasEventHeader(text), expected);
}

void TestEventLine::filterWord_data()
{
    QTest::addColumn<QString>("filterText");
    QTest::addColumn<QString>("expected");

    // Commas are deleted, not turned into spaces, and the text is lower-cased, accented capitals
    // included, so commas alone give an empty word.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("trailing comma") << "Norcia,"
                                    << "norcia";
    QTest::newRow("commas inside") << "San,Marino, RSM"
                                   << "sanmarino rsm";
    QTest::newRow("upper-case accent") << "CITTÀ"
                                       << "città";
    QTest::newRow("commas only") << ",,"
                                 << "";
}

void TestEventLine::filterWord()
{
    QFETCH(QString, filterText);
    QFETCH(QString, expected);

    QCOMPARE(::filterWord(filterText), expected);
}

void TestEventLine::parseEvent_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");

    const QString t = QStringLiteral("2016-05-24T08:40:17.150000");
    const QString tail = QStringLiteral("|24/05/2016 10.40.17        |ML 2.3          "
                                        "|9.2           |42.6775     |13.2575");

    // 08:40:17 UTC is 10.40.17 local time in summer and 09.40.17 in winter, with the fraction of a
    // second dropped.
    QTest::newRow("summer time") << kNorcia << kNorciaLine;
    QTest::newRow("winter time")
        << replyLine("2016-01-24T08:40:17.150000", "3 km NE Norcia (PG)")
        << "2.3|3 km NE Norcia                       |24/01/2016 09.40.17        |ML 2.3          "
           "|9.2           |42.6775     |13.2575";
    // 23:30 UTC plus one hour crosses midnight, so the local date falls in the next year.
    QTest::newRow("local time in the next year")
        << replyLine("2016-12-31T23:30:00.000000", "Norcia (PG)")
        << "2.3|Norcia                               |01/01/2017 00.30.00        |ML 2.3          "
           "|9.2           |42.6775     |13.2575";
    // Fields past the thirteenth are ignored.
    QTest::newRow("fourteen fields") << kNorcia + "|earthquake" << kNorciaLine;
    QTest::newRow("time without fraction")
        << replyLine("2016-05-24T08:40:17", "3 km NE Norcia (PG)") << kNorciaLine;
    // .999999 is cut, not rounded up to the next second, so the text still ends in 17.
    QTest::newRow("fraction dropped, not rounded")
        << replyLine("2016-05-24T08:40:17.999999", "3 km NE Norcia (PG)") << kNorciaLine;

    QTest::newRow("place without bracket")
        << replyLine(t, "Adriatico Centrale") << "2.3|Adriatico Centrale                   " + tail;
    // The place ends at its first '(', with or without a space before it.
    QTest::newRow("bracket without a space before")
        << replyLine(t, "Norcia(PG)") << "2.3|Norcia                               " + tail;
    // 43 characters are cut to 34 and padded with three spaces to the column width of 37.
    QTest::newRow("long place cut to 34")
        << replyLine(t, "Costa Marchigiana Anconetana Settentrionale")
        << "2.3|Costa Marchigiana Anconetana Sette   " + tail;
    QTest::newRow("bracket after 34")
        << replyLine(t, "Costa Marchigiana Anconetana Settentrionale (AN)")
        << "2.3|Costa Marchigiana Anconetana Sette   " + tail;
    // Only the first bracket matters; what follows it, nested brackets too, is dropped.
    QTest::newRow("second bracket") << replyLine(t, "Costa Calabra nord-occidentale (Cosenza (CS))")
                                    << "2.3|Costa Calabra nord-occidentale       " + tail;
    QTest::newRow("empty place") << replyLine(t, "") << "2.3|" + QString(37, ' ') + tail;
    QTest::newRow("accented place") << kCastello << kCastelloLine;

    // Each column is filled exactly: type with magnitude 16, depth 14, latitude 12, so no padding
    // remains.
    QTest::newRow("every column at its width")
        << replyLine(t, "Norcia", "2.3000000000", "10.12345678901", "42.123456789", "MLv")
        << "2.3000000000|Norcia                               |24/05/2016 10.40.17        "
           "|MLv 2.3000000000|10.12345678901|42.123456789|13.2575";
    // The longitude column has no width limit: 17 characters pass unchanged.
    QTest::newRow("longitude as is")
        << "1|" + t + "|-1.5|-179.123456789012|0|AUTH||||Mw|6.1|AUTH|Fiji Islands Region"
        << "6.1|Fiji Islands Region                  |24/05/2016 10.40.17        |Mw 6.1          "
           "|0             |-1.5        |-179.123456789012";
}

void TestEventLine::parseEvent()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);

    QString error;
    const std::optional<Event> event = ::parseEvent(line, &error);
    // On failure the refusal text is shown as the test's message.
    QVERIFY2(event, qPrintable(error));
    QCOMPARE(event->line, expected);
    // The values listed are the reply's own fields.
    const QStringList fields = line.split(QLatin1Char('|'));
    QCOMPARE(event->latitudeText, fields.at(2));
    QCOMPARE(event->longitudeText, fields.at(3));
    QCOMPARE(event->depthText, fields.at(4));
    QCOMPARE(event->author, fields.at(5));
    QCOMPARE(event->magnitudeType, fields.at(9));
    QCOMPARE(event->magnitudeText, fields.at(10));
    QCOMPARE(event->place, fields.at(12));
    // row is the display line run through listRow, so the two stay in step.
    QCOMPARE(event->row, ::listRow(expected));
}

void TestEventLine::parseEventRefuses_data()
{
    QTest::addColumn<QString>("line");

    const QString t = QStringLiteral("2016-05-24T08:40:17.150000");
    const QString place = QStringLiteral("Norcia (PG)");

    QTest::newRow("empty line") << "";
    // Twelve fields, one short of the place, refuse the line.
    QTest::newRow("twelve fields") << "1234567|" + t + "|42.6775|13.2575|9.2|AUTH||||ML|2.3|AUTH";
    QTest::newRow("no time") << replyLine("", place);
    QTest::newRow("words for a time") << replyLine("yesterday evening", place);
    QTest::newRow("month 13") << replyLine("2016-13-24T08:40:17", place);
    // The time is checked as a real calendar date and clock time, not only for its digit pattern.
    QTest::newRow("31 April") << replyLine("2016-04-31T08:40:17", place);
    QTest::newRow("29 February, not a leap year") << replyLine("2015-02-29T08:40:17", place);
    QTest::newRow("hour 24") << replyLine("2016-05-24T24:00:00", place);
    QTest::newRow("letter in the minutes") << replyLine("2016-05-24T08:4x:17", place);
    // Seconds are required; the fraction is not.
    QTest::newRow("no seconds") << replyLine("2016-05-24T08:40", place);
    QTest::newRow("letters for a year") << replyLine("abcd-05-24T08:40:17", place);
    QTest::newRow("negative year") << replyLine("-001-05-24T08:40:17", place);
    // "MLv 2.30000000000" is 17 characters, one more than its column allows. The next two rows
    // exceed the depth's 14 and the latitude's 12 the same way.
    QTest::newRow("magnitude with type of 17")
        << replyLine(t, place, "2.30000000000", "9.2", "42.6775", "MLv");
    QTest::newRow("depth of 15") << replyLine(t, place, "2.3", "10.123456789012");
    QTest::newRow("latitude of 13") << replyLine(t, place, "2.3", "9.2", "42.1234567890");
}

void TestEventLine::parseEventRefuses()
{
    QFETCH(QString, line);

    QString error;
    // A refused line gives no event and must leave a non-empty reason.
    QCOMPARE(::parseEvent(line, &error), std::nullopt);
    QVERIFY(!error.isEmpty());
}

void TestEventLine::refusalTexts_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");

    const QString t = QStringLiteral("2016-05-24T08:40:17.150000");
    const QString place = QStringLiteral("Norcia (PG)");
    QTest::newRow("placeholders in the value")
        << replyLine(t, place, "2.3", "%1%2%3456789012")
        << "profondità \"%1%2%3456789012\" oltre 14 caratteri";
    QTest::newRow("value cut for the caption")
        << replyLine(t, place, "2.3", "9.2", QString(5000, '4'))
        << "latitudine \"" + QString(40, '4') + "…\" oltre 12 caratteri";
}

void TestEventLine::refusalTexts()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);

    QString error;
    QCOMPARE(::parseEvent(line, &error), std::nullopt);
    QCOMPARE(error, expected);
}

void TestEventLine::typedEvent_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QDateTime>("utcTime");
    QTest::addColumn<QString>("localTimeText");
    QTest::addColumn<int>("offset"); // of the local time from UTC, in seconds
    QTest::addColumn<QVariant>("magnitude");
    QTest::addColumn<QString>("listedMagnitude");
    QTest::addColumn<bool>("pointRead");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<QVariant>("depth");
    QTest::addColumn<QString>("place");

    const QString t = QStringLiteral("2016-05-24T08:40:17.150000");
    const QDateTime utc(QDate(2016, 5, 24), QTime(8, 40, 17), Qt::UTC);
    const QString local = QStringLiteral("24/05/2016 10.40.17");
    // Lines with a fixed author and magnitude author, for rows that vary the id and the numeric
    // fields.
    const auto line = [&t](const QString &id, const QString &latitude, const QString &longitude,
                           const QString &depth, const QString &magnitude, const QString &place) {
        return QStringLiteral("%1|%2|%3|%4|%5|SURVEY-INGV||||ML|%6|--|%7")
            .arg(id, t, latitude, longitude, depth, magnitude, place);
    };

    QTest::newRow("INGV event") << kNorcia << "1234567" << utc << local << 7200 << QVariant(2.3)
                                << "ML 2.3" << true << 42.6775 << 13.2575 << QVariant(9.2)
                                << "3 km NE Norcia (PG)";
    QTest::newRow("winter time") << replyLine("2016-01-24T08:40:17.150000", "Norcia (PG)")
                                 << "1234567"
                                 << QDateTime(QDate(2016, 1, 24), QTime(8, 40, 17), Qt::UTC)
                                 << "24/01/2016 09.40.17" << 3600 << QVariant(2.3) << "ML 2.3"
                                 << true << 42.6775 << 13.2575 << QVariant(9.2) << "Norcia (PG)";
    // With an empty EventID the event's id is its local time text.
    QTest::newRow("empty EventID: the local time")
        << line("", "42.6775", "13.2575", "9.2", "2.3", "Norcia") << local << utc << local << 7200
        << QVariant(2.3) << "ML 2.3" << true << 42.6775 << 13.2575 << QVariant(9.2) << "Norcia";
    QTest::newRow("EventID trimmed") << line(" 42 ", "42.6775", "13.2575", "9.2", "2.3", "Norcia")
                                     << "42" << utc << local << 7200 << QVariant(2.3) << "ML 2.3"
                                     << true << 42.6775 << 13.2575 << QVariant(9.2) << "Norcia";
    // "--" gives no magnitude, but the listed text still shows it after the type.
    QTest::newRow("magnitude that is no number")
        << line("7", "42.6775", "13.2575", "9.2", "--", "Norcia") << "7" << utc << local << 7200
        << QVariant() << "ML --" << true << 42.6775 << 13.2575 << QVariant(9.2) << "Norcia";
    // The value reads as 4.0, while the listed text keeps the leading space of the field.
    QTest::newRow("magnitude with spaces")
        << line("7", "42.6775", "13.2575", "9.2", " 4.0 ", "Norcia") << "7" << utc << local << 7200
        << QVariant(4.0) << "ML  4.0" << true << 42.6775 << 13.2575 << QVariant(9.2) << "Norcia";
    // pointRead needs both latitude and longitude to read as numbers. A coordinate that fails
    // reads as 0.0, while the other keeps its value.
    QTest::newRow("latitude that is no number")
        << line("7", "nord", "13.2575", "9.2", "2.3", "Norcia") << "7" << utc << local << 7200
        << QVariant(2.3) << "ML 2.3" << false << 0.0 << 13.2575 << QVariant(9.2) << "Norcia";
    // An empty depth gives no depth at all, not zero.
    QTest::newRow("empty longitude and depth")
        << line("7", "42.6775", "", "", "2.3", "Norcia") << "7" << utc << local << 7200
        << QVariant(2.3) << "ML 2.3" << false << 42.6775 << 0.0 << QVariant() << "Norcia";
    // Negative numbers read as they are: south, west and a negative depth.
    QTest::newRow("south, west, above sea level")
        << line("7", "-57.3", "-26.4", "-0.8", "5.1", "Isole Sandwich") << "7" << utc << local
        << 7200 << QVariant(5.1) << "ML 5.1" << true << -57.3 << -26.4 << QVariant(-0.8)
        << "Isole Sandwich";
    QTest::newRow("apostrophe read as an accent")
        << line("7", "42.6775", "13.2575", "9.2", "2.3", "Forli' (FC)") << "7" << utc << local
        << 7200 << QVariant(2.3) << "ML 2.3" << true << 42.6775 << 13.2575 << QVariant(9.2)
        << "Forlì (FC)";
    // Midnight UTC at the epoch is 01.00.00 local time, with a 3600-second offset.
    QTest::newRow("first second of the epoch")
        << replyLine("1970-01-01T00:00:00", "Norcia") << "1234567"
        << QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC) << "01/01/1970 01.00.00" << 3600
        << QVariant(2.3) << "ML 2.3" << true << 42.6775 << 13.2575 << QVariant(9.2) << "Norcia";
}

// What the reader makes of a line, value by value; a line read alone gives the same event.
void TestEventLine::typedEvent()
{
    QFETCH(QString, line);
    QFETCH(QString, id);
    QFETCH(QDateTime, utcTime);
    QFETCH(QString, localTimeText);
    QFETCH(int, offset);
    QFETCH(QVariant, magnitude);
    QFETCH(QString, listedMagnitude);
    QFETCH(bool, pointRead);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(QVariant, depth);
    QFETCH(QString, place);

    // Each row goes through parseReply with an empty filter, so the line is normalised as in a
    // real reply.
    const ParsedReply parsed = ::parseReply(reply({line}), QString());
    QCOMPARE(parsed.error, QString());
    QCOMPARE(parsed.events.size(), 1);
    const Event &event = parsed.events.first();
    QCOMPARE(event.id, id);
    QCOMPARE(event.utcTime, utcTime);
    QCOMPARE(event.utcTime.timeSpec(), Qt::UTC);
    // QDateTime equality compares instants, so the local time matches the UTC one while its offset
    // is checked apart.
    QCOMPARE(event.localTime, utcTime);
    QCOMPARE(event.localTime.offsetFromUtc(), offset);
    QCOMPARE(eventTimeText(event.localTime), localTimeText);
    QCOMPARE(event.localTimeText, localTimeText);
    QCOMPARE(event.magnitude.has_value(), magnitude.isValid());
    if (magnitude.isValid())
        QCOMPARE(*event.magnitude, magnitude.toDouble());
    QCOMPARE(event.listedMagnitude(), listedMagnitude);
    QCOMPARE(event.pointRead, pointRead);
    QCOMPARE(event.point.latitude, latitude);
    QCOMPARE(event.point.longitude, longitude);
    QCOMPARE(event.depth.has_value(), depth.isValid());
    if (depth.isValid())
        QCOMPARE(*event.depth, depth.toDouble());
    QCOMPARE(event.place, place);
    QCOMPARE(event.row, ::listRow(event.line));
    // With no filter every event is listed.
    QCOMPARE(parsed.listed, parsed.events);

    QString error;
    // parseEvent alone gives the same event only after the same normalisation, as the apostrophe
    // row needs.
    const std::optional<Event> alone = ::parseEvent(::normaliseReplyText(line), &error);
    QVERIFY2(alone, qPrintable(error));
    QCOMPARE(*alone, event);
}

void TestEventLine::numbersAsToDouble_data()
{
    QTest::addColumn<QString>("text");
    for (const char *text : {"2.3",          "-0.8",    "+1.5",    "0",     "-0",
                             "007.50",       "42.6775", "13.2575", "9.2",   "0.1000000001",
                             "-12345.12345", "1.",      ".5",      " 4.0 ", "1e2",
                             "4,5",          "--",      "-",       "+",     "1.2.3",
                             "nan",          "inf",     ""})
        QTest::newRow(text) << QString::fromLatin1(text);
    QTest::newRow("Arabic-Indic digit") << QString(QChar(0x0661));
}

// Every number of an event is the one QString::toDouble() reads from its text, to the bit.
void TestEventLine::numbersAsToDouble()
{
    QFETCH(QString, text);
    // The magnitude column is the shortest.
    const bool fitsMagnitude = text.size() <= 12;
    // The same text goes into latitude, longitude and depth, while author and place stay fixed.
    const QString line = QStringLiteral("7|2016-05-24T08:40:17|%1|%1|%1|SURVEY-INGV||||ML|%2|--|"
                                        "Norcia")
                             .arg(text, fitsMagnitude ? text : QStringLiteral("2.3"));
    QString error;
    const std::optional<Event> event = ::parseEvent(line, &error);
    QVERIFY2(event, qPrintable(error));
    bool isNumber = false;
    const double expected = text.toDouble(&isNumber);
    const auto same = [&expected](double value) {
        // The values are compared bit by bit, so -0 must not become 0 and no digit may round
        // differently.
        return std::memcmp(&value, &expected, sizeof expected) == 0;
    };
    QCOMPARE(event->depth.has_value(), isNumber);
    QCOMPARE(event->pointRead, isNumber);
    if (fitsMagnitude)
        QCOMPARE(event->magnitude.has_value(), isNumber);
    if (isNumber) {
        QVERIFY(same(*event->depth));
        QVERIFY(same(event->point.latitude));
        QVERIFY(same(event->point.longitude));
        if (fitsMagnitude)
            QVERIFY(same(*event->magnitude));
    }
}

void TestEventLine::parseReply_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("filterText");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("newest");

    const QString events = reply({kNorcia, kVisso, kCastello});
    const QStringList all{kNorciaLine, kVissoLine, kCastelloLine};

    // An empty reply or a header alone gives no events, no lines and no error.
    QTest::newRow("empty text") << ""
                                << "" << QStringList() << 0 << "";
    QTest::newRow("header without line feed") << kHeader << "" << QStringList() << 0 << "";
    QTest::newRow("header only") << reply({}) << "" << QStringList() << 0 << "";
    QTest::newRow("every event") << events << "" << all << 3 << kNorciaLine;
    // A final line without a line feed is left out without error: the extra Norcia line adds
    // nothing here, and in the next row the only event is dropped.
    QTest::newRow("last line without line feed")
        << events + kNorcia << "" << all << 3 << kNorciaLine;
    QTest::newRow("single event without line feed")
        << kHeader + '\n' + kNorcia << "" << QStringList() << 0 << "";
    QTest::newRow("fourteen columns")
        << reply({kNorcia + "|earthquake", kVisso + "|earthquake"}) << ""
        << QStringList{kNorciaLine, kVissoLine} << 2 << kNorciaLine;

    // count holds every readable event and lines only those whose place matches the filter. The
    // newest event is kept whatever the filter.
    QTest::newRow("filter with comma")
        << events << "Norcia," << QStringList{kNorciaLine} << 3 << kNorciaLine;
    QTest::newRow("filter in upper case")
        << events << "VISSO" << QStringList{kVissoLine} << 3 << kNorciaLine;
    QTest::newRow("filter with accent")
        << events << "Città" << QStringList{kCastelloLine} << 3 << kNorciaLine;
    // The filter reads the whole place, brackets included, though the display line ends before
    // them.
    QTest::newRow("filter on the province in brackets")
        << events << "pg" << QStringList{kNorciaLine, kCastelloLine} << 3 << kNorciaLine;
    QTest::newRow("filter on the province with its bracket")
        << events << "(MC)" << QStringList{kVissoLine} << 3 << kNorciaLine;
    // The list cuts this name at 34 characters; the filter reads it whole, without commas.
    const QString coast = QStringLiteral("9|2016-05-24T09:15:02.00|38.20|15.60|12.0|A||||Mw|4.1|A|"
                                         "Costa Calabra sud-occidentale, Reggio Calabria (RC)");
    QString why;
    const QString coastLine = ::parseEvent(coast, &why)->line;
    QTest::newRow("filter past the cut of the list")
        << reply({kNorcia, coast}) << "Calabria (RC)" << QStringList{coastLine} << 2 << kNorciaLine;
    // The place's commas are dropped as in filterWord, so "sud-occidentale, Reggio" holds
    // "occidentale reggio". The newest event is the first in the reply.
    QTest::newRow("filter across a comma of the place")
        << reply({coast, kNorcia}) << "occidentale reggio" << QStringList{coastLine} << 2
        << coastLine;
    QTest::newRow("filter on a part of the name")
        << events << "km ne" << QStringList{kNorciaLine} << 3 << kNorciaLine;
    // Nothing is listed, but the three events are still counted and held.
    QTest::newRow("filter matching nothing")
        << events << "Catania" << QStringList() << 3 << kNorciaLine;
}

void TestEventLine::parseReply()
{
    QFETCH(QString, text);
    QFETCH(QString, filterText);
    QFETCH(QStringList, lines);
    QFETCH(int, count);
    QFETCH(QString, newest);

    // The filter text goes through filterWord first, as parseReply takes the word it makes.
    const ParsedReply parsed = ::parseReply(text, ::filterWord(filterText));
    QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
    QCOMPARE(parsed.lines, lines);
    QCOMPARE(parsed.count, count);
    QCOMPARE(!parsed.events.isEmpty(), !newest.isEmpty());
    if (!parsed.events.isEmpty())
        QCOMPARE(parsed.events.first().line, newest);
}

void TestEventLine::parseReplySkipsBadLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("filterText");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("newest");
    QTest::addColumn<QString>("error"); // the status text; lines counted from the header's 1

    const QString badTime = replyLine("2016-05-24 late", "Norcia (PG)");

    QTest::newRow("first event") << reply({badTime, kNorcia}) << "" << QStringList{kNorciaLine} << 1
                                 << kNorciaLine << "Riga 2 della risposta non valida, saltata";
    QTest::newRow("third event") << reply({kNorcia, kVisso, badTime, kCastello}) << ""
                                 << QStringList{kNorciaLine, kVissoLine, kCastelloLine} << 3
                                 << kNorciaLine << "Riga 4 della risposta non valida, saltata";
    QTest::newRow("third event, filtered")
        << reply({kNorcia, kVisso, badTime, kCastello}) << "visso" << QStringList{kVissoLine} << 3
        << kNorciaLine << "Riga 4 della risposta non valida, saltata";
    // An empty line between events counts as a bad line.
    QTest::newRow("empty line between events")
        << reply({kNorcia, "", kVisso}) << "" << QStringList{kNorciaLine, kVissoLine} << 2
        << kNorciaLine << "Riga 3 della risposta non valida, saltata";
    // Two bad lines are both named, joined with "e".
    QTest::newRow("two short lines")
        << reply({kNorcia, "1234567|2016-05-24T08:40:17", kVisso, "x"}) << ""
        << QStringList{kNorciaLine, kVissoLine} << 2 << kNorciaLine
        << "Righe 3 e 5 della risposta non valide, saltate";
    // Seven bad lines: the first five are named and the rest only counted.
    QTest::newRow("nothing readable")
        << reply({"a", "b", "c", "d", "e", "f", "g"}) << "" << QStringList() << 0 << ""
        << "Righe 2, 3, 4, 5, 6 e altre 2 della risposta non "
           "valide, saltate";
}

void TestEventLine::parseReplySkipsBadLines()
{
    QFETCH(QString, text);
    QFETCH(QString, filterText);
    QFETCH(QStringList, lines);
    QFETCH(int, count);
    QFETCH(QString, newest);
    QFETCH(QString, error);

    const ParsedReply parsed = ::parseReply(text, ::filterWord(filterText));
    QCOMPARE(parsed.error, error);
    QCOMPARE(parsed.lines, lines);
    // listed holds the events behind lines, so the two lists have the same length.
    QCOMPARE(parsed.listed.size(), lines.size());
    QCOMPARE(parsed.count, count);
    QCOMPARE(parsed.events.size(), count);
    QCOMPARE(!parsed.events.isEmpty(), !newest.isEmpty());
    if (!parsed.events.isEmpty())
        QCOMPARE(parsed.events.first().line, newest);
}

void TestEventLine::parseReplyListsAtMost()
{
    // The newest events come first; those past the most a reply lists are left out and said.
    const QString text = reply({kNorcia, kVisso, "unreadable", kCastello, kNorcia});
    // With a limit of 2, reading stops after two events. The three lines after them, the
    // unreadable one included, are counted as left out and give no error.
    const ParsedReply parsed = ::parseReply(text, QString(), 2);
    QCOMPARE(parsed.lines, (QStringList{kNorciaLine, kVissoLine}));
    QCOMPARE(parsed.count, 2);
    QCOMPARE(parsed.leftOut, 3);
    QCOMPARE(parsed.error, QString());
    QCOMPARE(leftOutText(parsed.count, parsed.leftOut),
             "Risposta troppo lunga: elencati i primi 2 eventi, 3 righe tralasciate");

    // A limit of 4 takes the four readable events, so nothing is left out and leftOutText is
    // empty.
    const ParsedReply whole = ::parseReply(text, QString(), 4);
    QCOMPARE(whole.count, 4);
    QCOMPARE(whole.leftOut, 0);
    QCOMPARE(leftOutText(whole.count, whole.leftOut), QString());
    QCOMPARE(kMaxReplyEvents, 20000);
}

void TestEventLine::listRow_data()
{
    QTest::addColumn<QString>("eventLine");
    QTest::addColumn<QString>("expected");

    // listRow drops the magnitude field and every '|', leaving place 37, time 27, magnitude 16,
    // depth 14, latitude 12 and the 7 characters of this longitude: 113 in all.
    QTest::newRow("Norcia")
        << kNorciaLine
        << "3 km NE Norcia                       24/05/2016 10.40.17        ML 2.3          "
           "9.2           42.6775     13.2575";
    // Columns filled to their widths run together with no space between them.
    QTest::newRow("long magnitude")
        << "2.3000000000|Norcia                               |24/05/2016 10.40.17        "
           "|MLv 2.3000000000|10.12345678901|42.123456789|13.2575"
        << "Norcia                               24/05/2016 10.40.17        MLv 2.3000000000"
           "10.12345678901"
           "42.123456789"
           "13.2575";
}

void TestEventLine::listRow()
{
    QFETCH(QString, eventLine);
    QFETCH(QString, expected);

    const QString row = ::listRow(eventLine);
    QCOMPARE(row, expected);
    QCOMPARE(row.size(), 113);
}

QTEST_GUILESS_MAIN(TestEventLine)
#include "tst_eventline.moc"
