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

constexpr int kWatchdog = 30000;

// A desktop's notification service: records what it is asked to show.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown
    {
        QString application;
        QString summary;
        QString body;
    };

    explicit FakeNotifications(const QStringList &capabilities) : m_capabilities(capabilities) {}

    QList<Shown> shown;

public slots:
    QStringList GetCapabilities() const { return m_capabilities; }
    uint Notify(const QString &application, uint, const QString &, const QString &summary,
                const QString &body, const QStringList &, const QVariantMap &, int)
    {
        shown.append({application, summary, body});
        return uint(shown.size());
    }

private:
    QStringList m_capabilities;
};

// A session bus of the test's own, without service activation.
class PrivateBus
{
public:
    ~PrivateBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(kWatchdog);
    }

    bool start(const QString &program, const QString &folder)
    {
        QFile config(folder + QStringLiteral("/bus.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(
            QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus "
                           "Configuration 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                           "<auth>EXTERNAL</auth><policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                           "</policy></busconfig>\n")
                .arg(folder)
                .toUtf8());
        config.close();
        m_daemon.start(program, {QStringLiteral("--config-file=") + config.fileName(),
                                 QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(kWatchdog)) {
        }
        address = QString::fromUtf8(m_daemon.readLine().trimmed());
        return !address.isEmpty();
    }

    QString address;

private:
    QProcess m_daemon;
};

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
    QVERIFY(useUserFoldersIn(m_home.path()));
    QVERIFY(QFile::exists(QStringLiteral(TEXTEL_BIN)));
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed");
    QVERIFY(m_bus.start(daemon, m_home.path()));
}

void TestNotification::notify_data()
{
    QTest::addColumn<bool>("service");
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QString>("body"); // as the service receives it

    QTest::newRow("plain text service") << true << QStringList{"body", "actions"}
                                        << "Evento ML 2.3 | 3 km NE Norcia <PG> & dintorni";
    QTest::newRow("service reading markup")
        << true << QStringList{"body", "body-markup"}
        << "Evento ML 2.3 | 3 km NE Norcia &lt;PG&gt; &amp; dintorni";
    QTest::newRow("no service") << false << QStringList() << QString();
}

void TestNotification::notify()
{
    QFETCH(bool, service);
    QFETCH(QStringList, capabilities);
    QFETCH(QString, body);

    const QString connectionName = QStringLiteral("desktop-") + QTest::currentDataTag();
    QDBusConnection desktop = QDBusConnection::connectToBus(m_bus.address, connectionName);
    const auto disconnect =
        qScopeGuard([&] { QDBusConnection::disconnectFromBus(connectionName); });
    QVERIFY2(desktop.isConnected(), qPrintable(desktop.lastError().message()));
    FakeNotifications notifications(capabilities);
    if (service) {
        QVERIFY(desktop.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                       &notifications, QDBusConnection::ExportAllSlots));
        QVERIFY(desktop.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    const QString message = QStringLiteral("Evento ML 2.3 | 3 km NE Norcia <PG> & dintorni");
    QProcess textel;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address);
    textel.setProcessEnvironment(environment);
    QSignalSpy ended(&textel, &QProcess::finished);
    textel.start(QStringLiteral(TEXTEL_BIN), {message});
    QVERIFY(ended.wait(kWatchdog));

    const QString errors = QString::fromUtf8(textel.readAllStandardError());
    QCOMPARE(textel.exitStatus(), QProcess::NormalExit);
    QVERIFY2(textel.exitCode() == 0, qPrintable(errors));
    if (service) {
        QCOMPARE(notifications.shown.size(), 1);
        QCOMPARE(notifications.shown.first().summary, QStringLiteral("Tremoria"));
        QCOMPARE(notifications.shown.first().body, body);
        QCOMPARE(errors, QString());
    } else {
        QVERIFY2(errors.contains(QLatin1String("no desktop notification")), qPrintable(errors));
    }
}

QTEST_GUILESS_MAIN(TestNotification)
#include "tst_notification.moc"
