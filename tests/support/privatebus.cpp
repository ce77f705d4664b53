#include "privatebus.h"

#include <QFile>
#include <QStandardPaths>

namespace {

constexpr int kWatchdog = 30000;

} // namespace

PrivateBus::~PrivateBus()
{
    m_daemon.kill();
    m_daemon.waitForFinished(kWatchdog);
}

bool PrivateBus::start(const QString &folder)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    QFile config(folder + QStringLiteral("/bus.conf"));
    if (program.isEmpty() || !config.open(QIODevice::WriteOnly))
        return false;
    config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus "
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

uint FakeNotifications::Notify(const QString &application, uint replaces, const QString &icon,
                               const QString &summary, const QString &body,
                               const QStringList &actions, const QVariantMap &hints, int)
{
    shown.append({application, icon, summary, body, actions,
                  hints.contains(QStringLiteral("urgency"))
                      ? hints.value(QStringLiteral("urgency")).toInt()
                      : -1,
                  hints.value(QStringLiteral("desktop-entry")).toString(), replaces});
    // A notification that replaces one shown keeps its number, as a desktop's service does.
    return replaces != 0 && replaces < uint(shown.size()) ? replaces : uint(shown.size());
}

void FakeNotifications::invoke(uint id, const QString &action)
{
    emit ActionInvoked(id, action);
}

void FakeNotifications::close(uint id)
{
    emit NotificationClosed(id, 2);
}
