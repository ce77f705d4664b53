#include "alerts/dbusnotifier.h"
#include "privatebus.h"
#include "testtime.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(Notification)

// Notifications through a notification service on a session bus of the test's own.
class TestDbusNotifier : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void notify_data();
    void notify();
    void bodyAsText_data();
    void bodyAsText();
    void chosenActionReachesTheHandler();
    void taggedNotificationReplacesTheOneShown();
    void eventsNotificationsRevisedAndClosed();
    void withoutServiceTheFailureIsReported();

private:
    QTemporaryDir m_folder;
    PrivateBus m_bus;
};

namespace {

// A desktop connection of the test's own on the private bus, offering the service while it
// lives.
class Desktop
{
public:
    Desktop(const QString &address, FakeNotifications *service)
        : m_connection(QDBusConnection::connectToBus(address, QStringLiteral("desktop")))
    {
        m_connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), service,
                                    QDBusConnection::ExportAllSlots |
                                        QDBusConnection::ExportAllSignals);
        m_registered =
            m_connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~Desktop()
    {
        m_connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    }
    bool isReady() const { return m_connection.isConnected() && m_registered; }

private:
    QDBusConnection m_connection;
    bool m_registered = false;
};

} // namespace

void TestDbusNotifier::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QVERIFY(m_bus.start(m_folder.path()));
    // Read by the session bus connection when it is first used, which is after this.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address.toUtf8());
}

void TestDbusNotifier::notify_data()
{
    QTest::addColumn<Notification>("notification");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<int>("urgency");

    const QStringList both{"mappa", "Mappa", "dettagli", "Dettagli"};
    QTest::newRow("an event") << Notification{"42", "M 3.4 \u00b7 Costa Calabra", "body", false, ""}
                              << both << 1;
    QTest::newRow("a strong event")
        << Notification{"43", "M 4.6 \u00b7 Visso", "body", true, ""} << both << 2;
    QTest::newRow("an event with a questionnaire")
        << Notification{"44", "M 3.4 \u00b7 Visso", "body", false, "", false, true}
        << QStringList{"mappa", "Mappa", "dettagli", "Dettagli", "sentito", "L'hai sentito?"} << 1;
    QTest::newRow("the others, no actions")
        << Notification{"", "Altri 5 nuovi eventi, il pi\u00f9 forte M 2.6 \u00b7 Visso", "body",
                        false, ""}
        << QStringList() << 1;
    QTest::newRow("the others, even when told of a questionnaire")
        << Notification{"", "Altri 2 nuovi eventi", "body", false, "", false, true} << QStringList()
        << 1;
}

void TestDbusNotifier::notify()
{
    QFETCH(Notification, notification);
    QFETCH(QStringList, actions);
    QFETCH(int, urgency);

    FakeNotifications service;
    Desktop desktop(m_bus.address, &service);
    QVERIFY(desktop.isReady());
    DbusNotifier notifier;
    int failures = 0;
    notifier.setFailureHandler([&failures](const Notification &) { ++failures; });
    notifier.notify(notification);
    QTRY_COMPARE_WITH_TIMEOUT(service.shown.size(), 1, scaledMs(5000));
    const FakeNotifications::Shown &shown = service.shown.first();
    QCOMPARE(shown.application, QStringLiteral("Tremoria"));
    // The icon by its theme name, and the desktop file the program ships.
    QCOMPARE(shown.icon, QStringLiteral("tremoria"));
    QVERIFY2(QFile::exists(QStringLiteral(TREMORIA_DATA "/") + shown.desktopEntry +
                           QStringLiteral(".desktop")),
             qPrintable(shown.desktopEntry));
    QCOMPARE(shown.summary, notification.summary);
    QCOMPARE(shown.body, notification.body);
    QCOMPARE(shown.actions, actions);
    QCOMPARE(shown.urgency, urgency);
    QCOMPARE(failures, 0);
}

void TestDbusNotifier::bodyAsText_data()
{
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QString>("body");

    const QString place = QStringLiteral("<b>Visso</b> & <img src='x' width=30000 height=30000>");
    QTest::newRow("a service that shows the body as text")
        << QStringList{"body", "actions"} << place;
    QTest::newRow("a service that reads markup in the body")
        << QStringList{"body", "body-markup", "actions"}
        << QStringLiteral("&lt;b&gt;Visso&lt;/b&gt; &amp; &lt;img src='x' width=30000 "
                          "height=30000&gt;");
    // It still shows the notification; escaped, its body cannot be taken for markup.
    QTest::newRow("a service that does not tell")
        << FakeNotifications::kNoCapabilities
        << QStringLiteral("&lt;b&gt;Visso&lt;/b&gt; &amp; &lt;img src='x' width=30000 "
                          "height=30000&gt;");
}

void TestDbusNotifier::bodyAsText()
{
    QFETCH(QStringList, capabilities);
    QFETCH(QString, body);

    FakeNotifications service(capabilities);
    Desktop desktop(m_bus.address, &service);
    QVERIFY(desktop.isReady());
    DbusNotifier notifier;
    const QString place = QStringLiteral("<b>Visso</b> & <img src='x' width=30000 height=30000>");
    notifier.notify({"42", QStringLiteral("M 4.6 \u00b7 ") + place, place, false, ""});
    QTRY_COMPARE_WITH_TIMEOUT(service.shown.size(), 1, scaledMs(5000));
    QCOMPARE(service.shown.first().body, body);
    // The summary is text for every service.
    QCOMPARE(service.shown.first().summary, QStringLiteral("M 4.6 \u00b7 ") + place);
}

void TestDbusNotifier::chosenActionReachesTheHandler()
{
    FakeNotifications service;
    Desktop desktop(m_bus.address, &service);
    QVERIFY(desktop.isReady());
    DbusNotifier notifier;
    QStringList chosen;
    notifier.setActionHandler([&chosen](const QString &eventId, const QString &action) {
        chosen << eventId + QLatin1Char(' ') + action;
    });
    notifier.notify({"42", "M 3.4", "body", false, "", false, true});
    notifier.notify({"43", "M 2.0", "body", false, ""});
    QTRY_COMPARE_WITH_TIMEOUT(service.shown.size(), 2, scaledMs(5000));
    // The replies carrying the notifications' numbers come back before the choice is made.
    QTRY_VERIFY_WITH_TIMEOUT(notifier.isShowing(QStringLiteral("43")), scaledMs(5000));
    service.invoke(2, QStringLiteral("dettagli"));
    service.invoke(1, QStringLiteral("mappa"));
    service.invoke(1, QStringLiteral("sentito"));
    QTRY_COMPARE_WITH_TIMEOUT(chosen, (QStringList{"43 dettagli", "42 mappa", "42 sentito"}),
                              scaledMs(5000));
}

void TestDbusNotifier::taggedNotificationReplacesTheOneShown()
{
    FakeNotifications service;
    Desktop desktop(m_bus.address, &service);
    QVERIFY(desktop.isReady());
    DbusNotifier notifier;
    const auto shownAll = [&](int count) {
        return QTest::qWaitFor([&] { return service.shown.size() == count; }, scaledMs(5000));
    };
    notifier.notify({"p", "M 3.4 \u00b7 12 km da Perugia", "Segnalato da EMSC", false, "push:a"});
    QVERIFY(shownAll(1));
    // Its number has come back: the next of its tag replaces it, and takes its actions.
    QTRY_VERIFY_WITH_TIMEOUT(notifier.isShowing(QStringLiteral("p")), scaledMs(5000));
    notifier.notify({"44", "M 3.5 \u00b7 Gubbio", "body", false, "push:a"});
    QVERIFY(shownAll(2));
    QTRY_VERIFY_WITH_TIMEOUT(!notifier.isShowing(QStringLiteral("p")), scaledMs(5000));
    QCOMPARE(service.shown.at(1).replaces, 1u);
    QTRY_VERIFY_WITH_TIMEOUT(notifier.isShowing(QStringLiteral("44")), scaledMs(5000));
    // Another tag, or none, is a notification of its own.
    notifier.notify({"45", "M 2.0", "body", false, "push:b"});
    notifier.notify({"46", "M 2.1", "body", false, ""});
    QVERIFY(shownAll(4));
    QCOMPARE(service.shown.at(2).replaces, 0u);
    QCOMPARE(service.shown.at(3).replaces, 0u);
    // Closed by the user: the next of its tag is shown anew.
    service.close(1);
    QTRY_VERIFY_WITH_TIMEOUT(!notifier.isShowing(QStringLiteral("44")), scaledMs(5000));
    notifier.notify({"44", "M 3.6 \u00b7 Gubbio", "body", false, "push:a"});
    QVERIFY(shownAll(5));
    QCOMPARE(service.shown.at(4).replaces, 0u);
}

void TestDbusNotifier::eventsNotificationsRevisedAndClosed()
{
    FakeNotifications service;
    Desktop desktop(m_bus.address, &service);
    QVERIFY(desktop.isReady());
    DbusNotifier notifier;
    Notification quietUpdate{"42", "M 3.9 \u00b7 Norcia", "body", false, "event:42"};
    quietUpdate.update = true;
    // An update of an event not shown is not shown.
    notifier.notify(quietUpdate);
    notifier.notify({"42", "M 3.8 \u00b7 Norcia", "body", false, ""});
    QTRY_COMPARE_WITH_TIMEOUT(service.shown.size(), 1, scaledMs(5000));
    QTRY_VERIFY_WITH_TIMEOUT(notifier.isShowing(QStringLiteral("42")), scaledMs(5000));
    // Of an event shown, an update and a revision replace its notification.
    notifier.notify(quietUpdate);
    QTRY_COMPARE_WITH_TIMEOUT(service.shown.size(), 2, scaledMs(5000));
    QCOMPARE(service.shown.at(1).replaces, 1u);
    notifier.notify(
        {"42", "Magnitudo rivista: M 4.1 (era 3.8) \u00b7 Norcia", "body", true, "event:42"});
    QTRY_COMPARE_WITH_TIMEOUT(service.shown.size(), 3, scaledMs(5000));
    QCOMPARE(service.shown.at(2).replaces, 1u);
    // Closed when withdrawn: the service is asked to close it, and it is shown no more.
    notifier.notify({"43", "M 2.0", "body", false, ""});
    QTRY_VERIFY_WITH_TIMEOUT(notifier.isShowing(QStringLiteral("43")), scaledMs(5000));
    notifier.close(QStringLiteral("42"));
    QTRY_COMPARE_WITH_TIMEOUT(service.closed, QList<uint>{1u}, scaledMs(5000));
    QVERIFY(!notifier.isShowing(QStringLiteral("42")));
    QVERIFY(notifier.isShowing(QStringLiteral("43")));
    notifier.close(QStringLiteral("44"));
    notifier.notify(quietUpdate);
    notifier.notify({"45", "M 2.2", "body", false, ""});
    QTRY_COMPARE_WITH_TIMEOUT(service.shown.size(), 5, scaledMs(5000));
    QCOMPARE(service.shown.at(4).summary, QStringLiteral("M 2.2"));
    QCOMPARE(service.closed, QList<uint>{1u});
}

void TestDbusNotifier::withoutServiceTheFailureIsReported()
{
    DbusNotifier notifier;
    QList<Notification> failed;
    notifier.setFailureHandler([&failed](const Notification &n) { failed << n; });
    notifier.notify({"42", "M 3.4", "body", false, ""});
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, scaledMs(15000));
    QCOMPARE(failed.first().eventId, QStringLiteral("42"));
}

QTEST_GUILESS_MAIN(TestDbusNotifier)
#include "tst_dbusnotifier.moc"
