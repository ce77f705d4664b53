/*
 * Runs the built Textel program against a private D-Bus bus and checks how it reports a message as
 * a desktop notification. For each row the test opens its own connection to that bus and, when the
 * row has a service, exports a FakeNotifications object with the row's capabilities under the
 * standard notification path and name. It then starts the program with DBUS_SESSION_BUS_ADDRESS
 * pointing at the private bus and waits for it to end. Finally it checks the exit status, the one
 * notification received with its summary and body, and standard error. initTestCase must run
 * first, because it sets up the user folders, checks that the binary exists and starts the bus.
 */
#include "privatebus.h"
#include "userfolders.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

namespace {

// Milliseconds a started program may run before the test gives up on it (30 s).
constexpr int kWatchdog = 30000;

} // namespace

// The real Textel.exe notifies through a notification service on a bus of the test's own.
class TestNotification : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void notify_data();
    void notify();

private:
    QTemporaryDir m_home;
    PrivateBus m_bus;
};

void TestNotification::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Done before the bus and the program start, so neither of them reads the user's own settings.
    QVERIFY(useUserFoldersIn(m_home.path()));
    QVERIFY(QFile::exists(QStringLiteral(TEXTEL_BIN)));
    QVERIFY(m_bus.start(m_home.path()));
}

void TestNotification::notify_data()
{
    QTest::addColumn<bool>("service");
    QTest::addColumn<QStringList>("capabilities");
    // Differs by row for the same message: where the service lists "body-markup", the expected
    // body has <, > and & as entities, and otherwise the text arrives unchanged.
    QTest::addColumn<QString>("body"); // as the service receives it

    QTest::newRow("plain text service") << true << QStringList{"body", "actions"}
                                        << "Evento ML 2.3 | 3 km NE Norcia <PG> & dintorni";
    QTest::newRow("service reading markup")
        << true << QStringList{"body", "body-markup"}
        << "Evento ML 2.3 | 3 km NE Norcia &lt;PG&gt; &amp; dintorni";
    // Nothing is registered in this row, so the program must say so on standard error and still
    // exit with code 0.
    QTest::newRow("no service") << false << QStringList() << QString();
}

void TestNotification::notify()
{
    QFETCH(bool, service);
    QFETCH(QStringList, capabilities);
    QFETCH(QString, body);

    // The connection is named after the data tag, and the scope guard drops it when the row ends,
    // so the next row's connectToBus opens a new connection instead of getting this one back.
    const QString connectionName = QStringLiteral("desktop-") + QTest::currentDataTag();
    QDBusConnection desktop = QDBusConnection::connectToBus(m_bus.address, connectionName);
    const auto disconnect =
        qScopeGuard([&] { QDBusConnection::disconnectFromBus(connectionName); });
    QVERIFY2(desktop.isConnected(), qPrintable(desktop.lastError().message()));
    // Built in every row but exported only when the row has a service; ExportAllSlots makes its
    // slots callable over the bus.
    FakeNotifications notifications(capabilities);
    if (service) {
        QVERIFY(desktop.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                       &notifications, QDBusConnection::ExportAllSlots));
        QVERIFY(desktop.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    const QString message = QStringLiteral("Evento ML 2.3 | 3 km NE Norcia <PG> & dintorni");
    QProcess textel;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Overrides the inherited session bus, so the child talks only to the test's bus.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address);
    textel.setProcessEnvironment(environment);
    // The spy exists before start, so a program that ends very quickly still records finished.
    QSignalSpy ended(&textel, &QProcess::finished);
    textel.start(QStringLiteral(TEXTEL_BIN), {message});
    QVERIFY(ended.wait(kWatchdog));

    const QString errors = QString::fromUtf8(textel.readAllStandardError());
    QCOMPARE(textel.exitStatus(), QProcess::NormalExit);
    // Exit code 0 is required in every row, including the one without a service.
    QVERIFY2(textel.exitCode() == 0, qPrintable(errors));
    if (service) {
        QCOMPARE(notifications.shown.size(), 1);
        QCOMPARE(notifications.shown.first().summary, QStringLiteral("Tremoria"));
        QCOMPARE(notifications.shown.first().body, body);
        // When a service is present, the program must write nothing at all to standard error.
        QCOMPARE(errors, QString());
    } else {
        QVERIFY2(errors.contains(QLatin1String("no desktop notification")), qPrintable(errors));
    }
}

QTEST_GUILESS_MAIN(TestNotification)
#include "tst_notification.moc"
