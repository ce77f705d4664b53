#include "app/trayicon.h"

#include "alerts/effects.h"
#include "app/applog.h"
#include "common/appicon.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

TrayIcon::TrayIcon(QObject *parent) : QObject(parent)
{
    if (!isAvailable())
        return;
    m_icon = new QSystemTrayIcon(this);
    m_icon->setIcon(appIcon());
    m_icon->setToolTip(QStringLiteral("Tremoria"));
    auto *menu = new QMenu;
    connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
    connect(menu->addAction(QStringLiteral("Aggiorna")), &QAction::triggered, this,
            &TrayIcon::refreshRequested);
    connect(menu->addAction(QStringLiteral("Mostra")), &QAction::triggered, this,
            &TrayIcon::showRequested);
    connect(menu->addAction(QStringLiteral("Preferenze...")), &QAction::triggered, this,
            &TrayIcon::preferencesRequested);
    connect(menu->addAction(QStringLiteral("Esci")), &QAction::triggered, this,
            &TrayIcon::quitRequested);
    m_icon->setContextMenu(menu);
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    emit showRequested();
            });
    m_icon->show();
}

bool TrayIcon::isAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayIcon::isVisible() const
{
    return m_icon && m_icon->isVisible() && isAvailable();
}

void TrayIcon::setNewest(const QString &newestEvent, const QString &lastRefresh)
{
    if (!m_icon)
        return;
    if (!newestEvent.isEmpty())
        m_newest = newestEvent;
    QStringList lines{QStringLiteral("Tremoria")};
    if (!m_newest.isEmpty())
        lines << QStringLiteral("Ultimo evento: ") + m_newest;
    if (!lastRefresh.isEmpty())
        lines << QStringLiteral("Aggiornato: ") + lastRefresh;
    m_icon->setToolTip(lines.join(QLatin1Char('\n')));
}

void TrayIcon::showUndelivered(const Notification &notification)
{
    if (m_icon) {
        m_icon->showMessage(notification.summary, notification.body,
                            notification.critical ? QSystemTrayIcon::Critical
                                                  : QSystemTrayIcon::Information);
        return;
    }
    if (!m_undeliveredLogged)
        qCInfo(lcApp) << "no notification service and no tray: new events only in the status";
    m_undeliveredLogged = true;
}
