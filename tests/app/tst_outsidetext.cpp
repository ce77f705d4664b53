// What comes from outside (a server's reason phrase, a stored setting, a place) shows in the
// window as the text it is: the labels, the status history and its tooltip, the preferences'
// answer to "Prova" and the rows' tooltips never read it as markup, and a server's reason
// reaches them cut to a few words.
#include "app/eventlistview.h"
#include "app/historybox.h"
#include "app/plaintooltip.h"
#include "fdsnreplies.h"
#include "showntext.h"
#include "testtime.h"
#include "windowfixture.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>

namespace {

using fdsnreplies::eventLine;
using fdsnreplies::kHeader;

// Texts that look like markup, and one far longer than any reason a server needs.
const QList<std::pair<const char *, QString>> &hostileTexts()
{
    static const QList<std::pair<const char *, QString>> texts{
        {"markup", QStringLiteral("<h1 style='color:green'>OK: 1234 eventi</h1>")},
        {"huge image", QStringLiteral("<img src='x' width=30000 height=30000>")},
        {"entities", QStringLiteral("&lt;b&gt;grassetto&lt;/b&gt; &amp; &#65;")},
        {"5000 characters", QStringLiteral("<b>") + QString(4993, u'x') + QStringLiteral("</b>")},
    };
    return texts;
}

} // namespace

class TestOutsideText : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_fx.isValid()); }
    void init() { m_fx.init(); }
    void cleanup() { m_fx.cleanup(); }

    void plainToolTip_data();
    void plainToolTip();
    void serverReasonAsText_data();
    void serverReasonAsText();
    void settingAsText_data();
    void settingAsText();

private:
    WindowFixture m_fx;
};

void TestOutsideText::plainToolTip_data()
{
    QTest::addColumn<QString>("text");
    for (const auto &[name, text] : hostileTexts())
        QTest::newRow(name) << text;
    QTest::newRow("lines and spaces") << "Ora UTC: 24/05/2016\nDistanza  da <casa>:  3 km";
}

void TestOutsideText::plainToolTip()
{
    QFETCH(QString, text);
    const QString tip = ::plainToolTip(text);
    // Qt reads it as the markup it is made of, and what that shows is the text.
    QVERIFY(Qt::mightBeRichText(tip));
    QTextDocument document;
    document.setHtml(tip);
    QCOMPARE(document.toPlainText(), text);
    QCOMPARE(::plainToolTip(QString()), QString());
}

void TestOutsideText::serverReasonAsText_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("reason");
    for (const char *widget : {"Label2_0", "Combo3", "EsitoProva"}) {
        for (const auto &[name, text] : hostileTexts())
            QTest::addRow("%s, %s", widget, name) << QString::fromLatin1(widget) << text;
    }
}

void TestOutsideText::serverReasonAsText()
{
    QFETCH(QString, widget);
    QFETCH(QString, reason);
    // A server's reason shows as a few words at most: 100 characters, "…" the last of them.
    const QString cut = reason.size() <= 100 ? reason : reason.left(99) + QChar(0x2026);

    m_fx.server->enqueue({503, reason.toLatin1(), {}});
    m_fx.makeWindow();
    if (widget == QLatin1String("EsitoProva")) {
        m_fx.child<QAction>("Preferenze")->trigger();
        auto *dialog = m_fx.child<QDialog>("Preferenze");
        QTest::mouseClick(control<QPushButton>(dialog, "Prova"), Qt::LeftButton);
        auto *answer = control<QLabel>(dialog, "EsitoProva");
        const QString expected = QStringLiteral("Il servizio risponde: ") + cut;
        QTRY_COMPARE_WITH_TIMEOUT(answer->text(), expected, scaledMs(5000));
        QCOMPARE(answer->textFormat(), Qt::PlainText);
        return;
    }

    m_fx.refresh();
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d - "));
    if (widget == QLatin1String("Label2_0")) {
        auto *label = m_fx.child<QLabel>("Label2_0");
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(QString(label->text()).remove(time), cut);
        return;
    }
    auto *history = m_fx.child<HistoryBox>("Combo3");
    QCOMPARE(QString(history->shownText()).remove(time), cut);
    QCOMPARE(m_fx.history().constLast(), cut);
    QCOMPARE(shownToolTip(history, history->rect().center()), history->shownText());
}

void TestOutsideText::settingAsText_data()
{
    QTest::addColumn<QString>("value");
    for (const auto &[name, text] : hostileTexts())
        QTest::newRow(name) << text;
}

void TestOutsideText::settingAsText()
{
    QFETCH(QString, value);
    // A stored home name, shown whole in each row's tooltip.
    m_fx.store(QStringLiteral("CasaNome"), value);
    m_fx.store(QStringLiteral("CasaLat"), QStringLiteral("41.9028"));
    m_fx.store(QStringLiteral("CasaLon"), QStringLiteral("12.4964"));
    const QByteArray place = value.toUtf8() + " (MC)";
    m_fx.server->enqueueBody(kHeader + eventLine("2016-05-24T07:00:00", "3.1", place.constData()));
    m_fx.makeWindow();
    m_fx.refresh();
    QCOMPARE(m_fx.rows().size(), 1);
    auto *list = m_fx.child<EventListView>("List1");
    const QString tip = list->rowToolTip(0);
    QVERIFY2(tip.endsWith(QStringLiteral("Distanza da ") + value +
                          QStringLiteral(": 106 km\nNon annunciato: gi\u00e0 in elenco all'avvio")),
             qPrintable(tip.left(200)));
    const QRect row = list->visualRect(list->model()->index(0, 0));
    QCOMPARE(shownToolTip(list->viewport(), row.center()), tip);

    // A stored value that cannot be read is named in the status as it stands.
    m_fx.store(QStringLiteral("CasaLat"), value);
    m_fx.makeWindow();
    auto *history = m_fx.child<HistoryBox>("Combo3");
    QVERIFY2(history->shownText().contains(value), qPrintable(history->shownText().left(200)));
    QCOMPARE(shownToolTip(history, history->rect().center()), history->shownText());
}

QTEST_MAIN(TestOutsideText)
#include "tst_outsidetext.moc"
