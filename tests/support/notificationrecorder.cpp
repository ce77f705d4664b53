// A desktop's notification service for end-to-end runs: on the session bus named by
// DBUS_SESSION_BUS_ADDRESS, it answers org.freedesktop.Notifications and appends each
// notification it is asked to show to the file given as its argument, as a JSON line (with the
// id it was given and the id it replaces, 0 for none); a notification closed by the program is a
// line {"closed": id}. It prints
// "ready" once the service is on the bus, and ends with its standard input.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QVariantMap>

#include <cstdio>
#include <unistd.h>

class Recorder : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit Recorder(const QString &path) : m_path(path) {}

public slots:
    QStringList GetCapabilities() const
    {
        return {QStringLiteral("body"), QStringLiteral("actions")};
    }
    uint Notify(const QString &application, uint replaces, const QString &icon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int)
    {
        // A notification that replaces one keeps its id, as a desktop's service does.
        const uint id = replaces != 0 && replaces <= m_count ? replaces : ++m_count;
        const QJsonObject shown{
            {"application", application},
            {"icon", icon},
            {"summary", summary},
            {"body", body},
            {"actions", QJsonArray::fromStringList(actions)},
            {"urgency", hints.value(QStringLiteral("urgency")).toInt()},
            {"desktop-entry", hints.value(QStringLiteral("desktop-entry")).toString()},
            {"replaces", qint64(replaces)},
            {"id", qint64(id)}};
        QFile file(m_path);
        if (file.open(QIODevice::Append))
            file.write(QJsonDocument(shown).toJson(QJsonDocument::Compact) + '\n');
        return id;
    }
    void CloseNotification(uint id)
    {
        QFile file(m_path);
        if (file.open(QIODevice::Append))
            file.write(
                QJsonDocument(QJsonObject{{"closed", qint64(id)}}).toJson(QJsonDocument::Compact) +
                '\n');
    }

private:
    QString m_path;
    uint m_count = 0;
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: notification-recorder FILE\n");
        return 2;
    }
    Recorder recorder(QString::fromLocal8Bit(argv[1]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &recorder,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "notification-recorder: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}

#include "notificationrecorder.moc"
