#pragma once

#include <QObject>

class QSystemTrayIcon;

struct Notification;

/// The monitor's icon in the desktop's tray, where the desktop has one: its tooltip tells the
/// newest event and the time of the last refresh, a click raises the window, its menu has
/// "Aggiorna", "Mostra" and "Esci". Without a tray there is no icon and nothing is shown.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit TrayIcon(QObject *parent = nullptr);

    /// Whether this desktop shows tray icons.
    static bool isAvailable();

    /// Whether the icon is in the tray now, where the window can be found again.
    bool isVisible() const;

    /// The tooltip: the newest event, and when the list was last refreshed.
    void setNewest(const QString &newestEvent, const QString &lastRefresh);

    /// A notification no service could show: a balloon from the icon; without a tray, one log
    /// line for the run (the status caption names every new event anyway).
    void showUndelivered(const Notification &notification);

signals:
    void refreshRequested();
    void showRequested();
    void preferencesRequested();
    void quitRequested();

private:
    QSystemTrayIcon *m_icon = nullptr;
    QString m_newest;
    bool m_undeliveredLogged = false;
};
