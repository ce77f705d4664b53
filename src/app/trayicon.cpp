#include "app/trayicon.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

TrayIcon::TrayIcon(QObject *parent) : QObject(parent), m_icon(new QSystemTrayIcon(this))
{
    m_icon->setIcon(QIcon::fromTheme(QStringLiteral("tremoria"),
                                     QIcon(QStringLiteral(":/icons/tremoria.png"))));
    m_icon->setToolTip(QStringLiteral("Tremoria"));
    auto *menu = new QMenu;
    connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
    connect(menu->addAction(QStringLiteral("Aggiorna")), &QAction::triggered, this,
            &TrayIcon::refreshRequested);
    connect(menu->addAction(QStringLiteral("Mostra")), &QAction::triggered, this,
            &TrayIcon::showRequested);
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

void TrayIcon::setNewest(const QString &newestEvent, const QString &lastRefresh)
{
    if (!newestEvent.isEmpty())
        m_newest = newestEvent;
    QStringList lines{QStringLiteral("Tremoria")};
    if (!m_newest.isEmpty())
        lines << QStringLiteral("Ultimo evento: ") + m_newest;
    if (!lastRefresh.isEmpty())
        lines << QStringLiteral("Aggiornato: ") + lastRefresh;
    m_icon->setToolTip(lines.join(QLatin1Char('\n')));
}

void TrayIcon::showMessage(const QString &summary, const QString &body, bool critical)
{
    m_icon->showMessage(summary, body,
                        critical ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information);
}
