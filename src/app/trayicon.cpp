#include "app/trayicon.h"

#include "alerts/effects.h"
#include "app/applog.h"
#include "common/appicon.h"

#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {

constexpr int kStaleMark = 1;
constexpr int kUnseenMark = 2;

} // namespace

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
    m_lastRefresh = lastRefresh;
    update();
}

void TrayIcon::setStale(const QString &why)
{
    if (!m_icon || why == m_stale)
        return;
    m_stale = why;
    update();
}

void TrayIcon::setPushState(const QString &line)
{
    if (!m_icon || line == m_pushState)
        return;
    m_pushState = line;
    update();
}

void TrayIcon::watchWindow(QWidget *window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

void TrayIcon::addUnseen(const QStringList &eventIds)
{
    if (!m_icon || eventIds.isEmpty() || (m_window && m_window->isActiveWindow()))
        return;
    for (const QString &id : eventIds)
        m_unseen.insert(id);
    update();
}

bool TrayIcon::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::WindowActivate && !m_unseen.isEmpty()) {
        m_unseen.clear();
        update();
    }
    return QObject::eventFilter(watched, event);
}

void TrayIcon::update()
{
    // The first line is always the program's name. Qt takes a tooltip for markup only when its
    // first line looks like markup, so the lines after it (an event's place, why the data is
    // stale) show as they stand; a tray that shows the tooltip over D-Bus takes it as text.
    QStringList lines{QStringLiteral("Tremoria")};
    if (!m_newest.isEmpty())
        lines << QStringLiteral("Ultimo evento: ") + m_newest;
    if (!m_stale.isEmpty())
        lines << m_stale;
    else if (!m_lastRefresh.isEmpty())
        lines << QStringLiteral("Aggiornato: ") + m_lastRefresh;
    if (!m_pushState.isEmpty())
        lines << m_pushState;
    if (m_unseen.size() == 1)
        lines << QStringLiteral("1 nuovo evento da vedere");
    else if (!m_unseen.isEmpty())
        lines << QStringLiteral("%1 nuovi eventi da vedere").arg(m_unseen.size());
    m_icon->setToolTip(lines.join(QLatin1Char('\n')));
    const int marks = (m_stale.isEmpty() ? 0 : kStaleMark) | (m_unseen.isEmpty() ? 0 : kUnseenMark);
    if (marks != m_marks)
        m_icon->setIcon(markedAppIcon(marks & kStaleMark, marks & kUnseenMark));
    m_marks = marks;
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
