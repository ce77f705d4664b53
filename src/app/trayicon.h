#pragma once

#include <QObject>

class QSystemTrayIcon;

/// The monitor's icon in the desktop's tray: its tooltip tells the newest event and the time of
/// the last refresh, a click raises the window, its menu has "Aggiorna", "Mostra" and "Esci".
/// Made only where the desktop has a tray.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit TrayIcon(QObject *parent = nullptr);

    /// Whether this desktop shows tray icons.
    static bool isAvailable();

    /// The tooltip: the newest event, and when the list was last refreshed.
    void setNewest(const QString &newestEvent, const QString &lastRefresh);

    /// A message balloon from the icon, for a notification no service could show.
    void showMessage(const QString &summary, const QString &body, bool critical);

signals:
    void refreshRequested();
    void showRequested();
    void quitRequested();

private:
    QSystemTrayIcon *m_icon;
    QString m_newest;
};
