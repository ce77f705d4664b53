#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class QSystemTrayIcon;
class QWidget;

struct Notification;

/// The monitor's icon in the desktop's tray, where the desktop has one: its tooltip tells the
/// newest event, the time of the last refresh and the state of the real-time alerts, a click raises
/// the window, its menu has "Aggiorna", "Mostra" and "Esci". Without a tray there is no icon and
/// nothing is shown.
///
/// Two marks change the icon (markedAppIcon()) and add to its tooltip: data gone stale, with
/// why in place of the time of the last refresh; and new events that wait to be seen, with how
/// many, from a refresh that brought them while the window was not the active one until the
/// window is activated.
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

    /// Marks the data as stale, `why` in the tooltip ("Nessun dato dalle 14:02: ..."); an
    /// empty `why` takes the mark away.
    void setStale(const QString &why);

    /// One more line of the tooltip, under the time of the last refresh: the real-time alerts'
    /// state ("Tempo reale: collegato"). An empty `line` shows none.
    void setPushState(const QString &line);

    /// The window whose activation sees the new events.
    void watchWindow(QWidget *window);
    /// The new events of a refresh: they wait to be seen, unless the watched window is the
    /// active one.
    void addUnseen(const QStringList &eventIds);
    /// How many new events wait to be seen.
    int unseenCount() const { return int(m_unseen.size()); }

    /// A notification no service could show: a balloon from the icon; without a tray, one log
    /// line for the run (the status caption names every new event anyway).
    void showUndelivered(const Notification &notification);

signals:
    void refreshRequested();
    void showRequested();
    void preferencesRequested();
    void quitRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();

    QSystemTrayIcon *m_icon = nullptr;
    QString m_newest;
    QString m_lastRefresh;
    QString m_stale;
    QString m_pushState;
    QSet<QString> m_unseen;
    QPointer<QWidget> m_window;
    int m_marks = 0; // the marks the icon shows (kStaleMark, kUnseenMark)
    bool m_undeliveredLogged = false;
};
