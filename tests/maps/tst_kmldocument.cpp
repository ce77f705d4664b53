#include "maps/kmldocument.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

#include <optional>

Q_DECLARE_METATYPE(EventValues)

namespace {

const QString kGolden = QStringLiteral(TESTDATADIR "/maps/norcia-block.txt");

// Leading spaces of the 29 lines of a placemark.
const int kIndent[] = {2, 3, 4, 5, 6, 7,  7,  7,  7, 7, 7, 7, 7, 7, 7,
                       7, 5, 4, 5, 8, 14, 14, 14, 9, 4, 5, 5, 5, 2};

EventValues makeEvent(const QString &place, const QString &date, const QString &magnitude,
                      const QString &depth, const QString &latitude, const QString &longitude)
{
    return {place, date, magnitude, depth, latitude, longitude};
}

const EventValues kNorcia =
    makeEvent("3 km NE Norcia", "24/05/2016 10.40.17", "ML 2.3", "9.2", "42.6775", "13.2575");

// Undoes the entities an escaped value may hold.
QString entitiesDecoded(QString text)
{
    text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"");
    text.replace("&#39;", "'").replace("&apos;", "'").replace("&#124;", "|");
    return text.replace("&amp;", "&");
}

// The value cell of the balloon row labelled `label`, as it stands in the HTML (a line of
// its own; the XML reader has made its line end LF).
QString balloonCell(const QString &balloon, const QString &label)
{
    const QRegularExpression row(
        QStringLiteral("^ *<tr><td>%1</td><td(?: nowrap)?>([^\r\n]*?)</?td></tr>$")
            .arg(QRegularExpression::escape(label)),
        QRegularExpression::MultilineOption);
    return row.match(balloon).captured(1);
}

} // namespace

class TestKmlDocument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void goldenBlock();
    void layout_data();
    void layout();
    void line_data();
    void line();
    void escaping_data();
    void escaping();
    void document_data();
    void document();
};

void TestKmlDocument::initTestCase()
{
    QVERIFY2(QFile::exists(kGolden), qPrintable(kGolden));
}

void TestKmlDocument::goldenBlock()
{
    QFile file(kGolden);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray expected = file.readAll();
    const QByteArray actual = placemarkBlock(kNorcia, QString()).toUtf8();

    // Line by line first, so that a difference is shown where it is.
    QCOMPARE(QString::fromUtf8(actual).split("\r\n"), QString::fromUtf8(expected).split("\r\n"));
    QCOMPARE(actual, expected);
}

void TestKmlDocument::layout_data()
{
    QTest::addColumn<EventValues>("event");
    QTest::addColumn<QString>("filter");

    QTest::newRow("Norcia") << kNorcia << QString();
    QTest::newRow("Norcia, filtered") << kNorcia << "Norcia";
    QTest::newRow("empty values") << EventValues{} << QString();
    QTest::newRow("markup in every value")
        << makeEvent("<a>&]]>", "\"d\"", "'m'", "<", ">", "&") << QString();
}

void TestKmlDocument::layout()
{
    QFETCH(EventValues, event);
    QFETCH(QString, filter);

    const QString block = placemarkBlock(event, filter);
    QVERIFY(block.endsWith("\r\n\r\n"));
    const QStringList lines = block.split("\r\n");
    QCOMPARE(lines.size(), 29 + 2); // the empty line, and what follows the last CR LF
    QCOMPARE(lines.at(29), QString());
    QCOMPARE(lines.at(30), QString());
    for (int i = 0; i < 29; ++i) {
        const QString &text = lines.at(i);
        QVERIFY2(!text.contains('\r') && !text.contains('\n'), qPrintable(text));
        int indent = 0;
        while (indent < text.size() && text.at(indent) == ' ')
            ++indent;
        QVERIFY2(indent == kIndent[i] && indent < text.size(),
                 qPrintable(QStringLiteral("line %1: \"%2\"").arg(i + 1).arg(text)));
    }
}

void TestKmlDocument::line_data()
{
    QTest::addColumn<EventValues>("event");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("expected"); // without its indent

    const QString norcia = "<name>3 km NE Norcia, ML 2.3, 9.2km</name>";

    QTest::newRow("id") << kNorcia << QString() << 1
                        << "<Placemark id=\"24/05/2016 10.40.17-ML 2.3\">";
    QTest::newRow("name") << kNorcia << QString() << 2 << norcia;
    QTest::newRow("name, filter removed")
        << kNorcia << "Norcia" << 2 << "<name>3 km NE , ML 2.3, 9.2km</name>";
    QTest::newRow("name, filter is case-sensitive") << kNorcia << "norcia" << 2 << norcia;
    QTest::newRow("name, filter removed everywhere")
        << makeEvent("Borgo Norcia Norcia", "d", "ML 2.3", "9.2", "0", "0") << " Norcia" << 2
        << "<name>Borgo, ML 2.3, 9.2km</name>";
    QTest::newRow("name, filter taken with the comma after the place")
        << kNorcia << "a, " << 2 << "<name>3 km NE NorciML 2.3, 9.2km</name>";
    QTest::newRow("name, filter leaves the magnitude") << kNorcia << "ML" << 2 << norcia;
    QTest::newRow("balloon keeps the filtered place")
        << kNorcia << "Norcia" << 8 << "<tr><td>Località</td><td nowrap>3 km NE Norcia</td></tr>";
    QTest::newRow("table width from a longer id")
        << makeEvent("Ussita", "26/10/2016 19.18.05", "Mw 5.95", "8.7", "42.9", "13.1") << QString()
        << 5 << "<table width=\"270\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">";
    QTest::newRow("icon beside the file")
        << kNorcia << QString() << 22 << "<href>img/circle.png</href>";
    QTest::newRow("coordinates, longitude first")
        << makeEvent("Isole Sandwich", "d", "Mb 5.1", "33.0", "-57.3", "-26.4") << QString() << 27
        << "<coordinates>-26.4,-57.3</coordinates>";
}

void TestKmlDocument::line()
{
    QFETCH(EventValues, event);
    QFETCH(QString, filter);
    QFETCH(int, number);
    QFETCH(QString, expected);

    const QStringList lines = placemarkBlock(event, filter).split("\r\n");
    QCOMPARE(lines.value(number - 1).trimmed(), expected);
}

void TestKmlDocument::escaping_data()
{
    QTest::addColumn<EventValues>("event");
    QTest::addColumn<EventValues>("shown"); // as the file holds it once read back

    const auto row = [](const char *name, const EventValues &event,
                        std::optional<EventValues> shown = std::nullopt) {
        QTest::newRow(name) << event << shown.value_or(event);
    };
    row("ampersand",
        makeEvent("Rocca & Castello", "24/05/2016 10.40.17", "ML&2.3", "9&2", "42&6", "13&2"));
    row("markup", makeEvent("<b>Norcia</b>", "<i>24/05/2016</i>", "<ML> 2.3", "<9>", "<42>",
                            "</coordinates>"));
    row("CDATA end", makeEvent("Norcia]]><x>", "]]>", "ML ]]> 2.3", "9]]>", "]]>42", "13]]>"));
    row("quotes", makeEvent("Sant'Angelo \"Vecchio\"", "24/05/2016 \"10.40\"", "ML '2.3'", "'9'",
                            "\"42\"", "'13'"));
    row("text that looks escaped",
        makeEvent("&amp; &lt;b&gt;", "&quot;", "&#39;", "&apos;", "&nbsp;", "&#124;"));

    // Characters no XML file may hold are dropped; the rest of Unicode stays.
    const QString nul(QChar(0));
    row("control characters",
        makeEvent("Nor" + nul + "cia\x01\x1b[31m", "24/05\x08/2016", "ML\x7f 2.3", "9\x0c",
                  "42" + nul,
                  "\x1f"
                  "13"),
        makeEvent("Norcia[31m", "24/05/2016", "ML\x7f 2.3", "9", "42", "13"));
    row("non-characters and a lone surrogate",
        makeEvent(QString("Norcia") + QChar(0xFFFE) + QChar(0xFFFF), QString(QChar(0xD800)) + "24",
                  "ML 2.3" + QString(QChar(0xDC00)), "9", "42", "13"),
        makeEvent("Norcia", "24", "ML 2.3", "9", "42", "13"));
    row("beyond the basic plane",
        makeEvent(QString::fromUtf8("Norcia \xF0\x9F\x8C\x8B"), "24", "ML 2.3", "9", "42", "13"));
}

void TestKmlDocument::escaping()
{
    QFETCH(EventValues, event);
    QFETCH(EventValues, shown);

    QXmlStreamReader xml(kmlDocument(placemarkBlock(event, QString())));
    QString id, name, balloon, coordinates;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("Placemark"))
            id = xml.attributes().value("id").toString();
        else if (xml.name() == QLatin1String("name"))
            name = xml.readElementText();
        else if (xml.name() == QLatin1String("description"))
            balloon = xml.readElementText();
        else if (xml.name() == QLatin1String("coordinates"))
            coordinates = xml.readElementText();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));

    QCOMPARE(id, shown.placemarkId());
    QCOMPARE(name, shown.place + ", " + shown.magnitude + ", " + shown.depth + "km");
    QCOMPARE(coordinates, shown.longitude + ',' + shown.latitude);

    // The CDATA section holds the whole table: no value closed it early.
    QVERIFY2(balloon.trimmed().startsWith("<table ") && balloon.trimmed().endsWith("</table>"),
             qPrintable(balloon));
    const std::pair<const char *, QString> cells[] = {
        {"Località", shown.place},      {"Data", shown.date},
        {"Magnitudo", shown.magnitude}, {"Profondità", shown.depth + "km"},
        {"Latitudine", shown.latitude}, {"Longitudine", shown.longitude},
    };
    for (const auto &[label, value] : cells) {
        const QString cell = balloonCell(balloon, QString::fromUtf8(label));
        QVERIFY2(!cell.contains('<') && !cell.contains('>') && !cell.contains('"') &&
                     !cell.contains('\''),
                 qPrintable(QStringLiteral("%1: %2").arg(QString::fromUtf8(label), cell)));
        QCOMPARE(entitiesDecoded(cell), value);
    }
}

void TestKmlDocument::document_data()
{
    QTest::addColumn<QString>("placemarks");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no placemarks") << QString()
                                   << "<kml xmlns=\"http://earth.google.com/kml/2.0\">\r\n"
                                      " <Document>\r\n"
                                      " </Document>\r\n"
                                      "</kml>\r\n";
    QTest::newRow("placemarks as they are") << "  <a/>\r\n\r\n  <b/>\r\n\r\n"
                                            << "<kml xmlns=\"http://earth.google.com/kml/2.0\">\r\n"
                                               " <Document>\r\n"
                                               "  <a/>\r\n\r\n  <b/>\r\n\r\n"
                                               " </Document>\r\n"
                                               "</kml>\r\n";
}

void TestKmlDocument::document()
{
    QFETCH(QString, placemarks);
    QFETCH(QString, expected);
    QCOMPARE(kmlDocument(placemarks), expected);
}

QTEST_APPLESS_MAIN(TestKmlDocument)
#include "tst_kmldocument.moc"
