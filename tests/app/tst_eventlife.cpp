#include "app/eventlistview.h"
#include "fdsnreplies.h"
#include "feed/eventlistmodel.h"
#include "testtime.h"
#include "windowfixture.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using fdsnreplies::eventLine;
using fdsnreplies::kHeader;

namespace {

const QByteArray kVisso = eventLine("2016-05-24T06:00:00.00", "3.1", "Visso (MC)");

// The event 4242 as the provider gives it, revised from one refresh to the next.
QByteArray norcia(const char *magnitude, const char *type = "ML")
{
    return QByteArray("4242|2016-05-24T08:40:17.15|42.6775|13.2575|9.2|AUTH||||") + type + "|" +
           magnitude + "|AUTH|3 km NE Norcia (PG)\n";
}

} // namespace

// An event through its life in the window: announced, revised, withdrawn.
class TestEventLife : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_fx.isValid()); }
    void init();
    void cleanup() { m_fx.cleanup(); }
    void announcedRevisedWithdrawn();
    void smallRevisionsAndAgedOutEventsAreQuiet();
    void silentRowsSayWhy();

private:
    int speeches() const { return int(m_fx.log.pages.size() + m_fx.log.sounds.size()); }
    QString tooltipOf(const QString &id) const;

    WindowFixture m_fx;
};

void TestEventLife::init()
{
    m_fx.init();
    m_fx.store(QStringLiteral("Soglia"), QStringLiteral("2.0"));
    m_fx.setClock(QDateTime(QDate(2016, 5, 24), QTime(8, 45), QTimeZone::utc()));
}

QString TestEventLife::tooltipOf(const QString &id) const
{
    const QAbstractItemModel *rows = m_fx.child<EventListView>("List1")->model();
    for (int row = 0; row < rows->rowCount(); ++row) {
        const QModelIndex index = rows->index(row, 0);
        if (index.data(EventListModel::EventIdRole).toString() == id)
            return index.data(Qt::ToolTipRole).toString();
    }
    return QString();
}

void TestEventLife::announcedRevisedWithdrawn()
{
    m_fx.server->enqueueBody(kHeader + kVisso);
    m_fx.server->enqueueBody(kHeader + norcia("3.8") + kVisso);
    m_fx.server->enqueueBody(kHeader + norcia("4.1", "Mw") + kVisso);
    m_fx.server->enqueueBody(kHeader + kVisso);
    m_fx.server->route("/fdsnws/event/1/query?eventid=4242&format=text", {204, "No Content", ""});
    m_fx.makeWindow();
    m_fx.refresh();
    m_fx.refresh();
    QCOMPARE(speeches(), 1);
    QCOMPARE(m_fx.log.notifications.size(), 1);

    // Revised upward by 0.3: told as a revision, once more aloud, replacing the first.
    m_fx.refresh();
    QCOMPARE(speeches(), 2);
    QCOMPARE(m_fx.log.notifications.size(), 2);
    const Notification revision = m_fx.log.notifications.at(1);
    QCOMPARE(revision.summary,
             QStringLiteral("Magnitudo rivista: M 4.1 (era 3.8) \u00b7 3 km NE Norcia (PG)"));
    QCOMPARE(revision.eventId, QStringLiteral("4242"));
    QVERIFY(!revision.update);
    QCOMPARE(m_fx.status(), revision.summary);
    // The row stays the provider's; its tooltip says what it was.
    QVERIFY(m_fx.rows().first().contains(QStringLiteral("Mw 4.1")));
    QVERIFY2(tooltipOf(QStringLiteral("4242")).endsWith(QStringLiteral("\nera M 3.8")),
             qPrintable(tooltipOf(QStringLiteral("4242"))));

    // Gone from the list while inside the days and above the threshold, and gone from the
    // provider: withdrawn, its notification closed.
    m_fx.refresh();
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.log.closed, QStringList{QStringLiteral("4242")},
                              scaledMs(10000));
    QCOMPARE(m_fx.history().last(),
             QStringLiteral("Evento ritirato: M 4.1 3 km NE Norcia (PG), 24/05/2016 10.40.17"));
    QCOMPARE(m_fx.status(), m_fx.history().last());
    QCOMPARE(speeches(), 2);
    QCOMPARE(m_fx.server->targets().last(), QByteArray("/fdsnws/event/1/query?eventid=4242&"
                                                       "format=text"));
}

void TestEventLife::smallRevisionsAndAgedOutEventsAreQuiet()
{
    m_fx.server->enqueueBody(kHeader + kVisso);
    m_fx.server->enqueueBody(kHeader + norcia("3.8") + kVisso);
    m_fx.server->enqueueBody(kHeader + norcia("4.0") + kVisso);
    m_fx.server->enqueueBody(kHeader + norcia("4.0"));
    m_fx.makeWindow();
    m_fx.refresh();
    m_fx.refresh();
    // Up by 0.2: the notification shown is brought up to date, nothing is heard or written.
    const QStringList history = m_fx.history();
    m_fx.refresh();
    QCOMPARE(speeches(), 1);
    QCOMPARE(m_fx.log.notifications.size(), 2);
    QVERIFY(m_fx.log.notifications.at(1).update);
    QCOMPARE(m_fx.log.notifications.at(1).summary,
             QStringLiteral("M 4.0 \u00b7 3 km NE Norcia (PG)"));
    QCOMPARE(m_fx.history(), history);

    // Visso leaves the list twenty-one days later: aged out, not asked about.
    m_fx.setClock(QDateTime(QDate(2016, 6, 14), QTime(8, 45), QTimeZone::utc()));
    const qsizetype asked = m_fx.server->targets().size();
    m_fx.refresh();
    QCOMPARE(m_fx.server->targets().size(), asked + 1);
    QVERIFY(m_fx.log.closed.isEmpty());
}

void TestEventLife::silentRowsSayWhy()
{
    m_fx.store(QStringLiteral("AvvisoMagnitudo"), QStringLiteral("3.0"));
    m_fx.server->enqueueBody(kHeader + kVisso);
    m_fx.server->enqueueBody(kHeader + norcia("2.4") + kVisso);
    m_fx.server->enqueueBody(kHeader + norcia("3.3") + kVisso);
    m_fx.makeWindow();
    m_fx.refresh();
    const QString visso =
        QString::fromLatin1(fdsnreplies::eventId("2016-05-24T06:00:00.00", "3.1"));
    QVERIFY(tooltipOf(visso).endsWith(
        QStringLiteral("\nNon annunciato: gi\u00e0 in elenco all'avvio")));
    m_fx.refresh();
    QCOMPARE(speeches(), 0);
    QVERIFY2(tooltipOf(QStringLiteral("4242"))
                 .endsWith(QStringLiteral("\nNon annunciato: M 2.4 sotto 3.0")),
             qPrintable(tooltipOf(QStringLiteral("4242"))));
    // Revised across the rules' magnitude: told after all, and no longer silent.
    m_fx.refresh();
    QCOMPARE(speeches(), 1);
    QVERIFY(!tooltipOf(QStringLiteral("4242")).contains(QStringLiteral("Non annunciato")));
    QVERIFY(tooltipOf(QStringLiteral("4242")).endsWith(QStringLiteral("\nera M 2.4")));
}

QTEST_MAIN(TestEventLife)
#include "tst_eventlife.moc"
