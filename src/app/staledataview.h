#pragma once

#include <QObject>
#include <QString>

#include <functional>

class AlertDispatcher;
class QLabel;
class QListView;
class RefreshCycle;
class StatusHistory;

/// What the window shows while the data are stale, and when they come back: the history's
/// lines, a desktop notification when the data go stale, and the marks on the list, the
/// last-refresh stamp and the busy indicator over it (see showStale).
class StaleDataView : public QObject
{
    Q_OBJECT
public:
    /// The marks go on `list`, `stamp` and `busy`; `notifying` says whether notifications are
    /// on when the data go stale.
    StaleDataView(RefreshCycle *cycle, StatusHistory *status, AlertDispatcher *alerts,
                  QListView *list, QLabel *stamp, QWidget *busy, std::function<bool()> notifying,
                  QObject *parent = nullptr);

signals:
    /// Since when and why no data came ("Nessun dato dalle 14:02: ..."); empty when the data
    /// are fresh again.
    void staleChanged(const QString &why);

private:
    void onDataStale();
    void onDataBack(qint64 seconds, bool hadData);
    void showMarks();

    RefreshCycle *m_cycle;
    StatusHistory *m_status;
    AlertDispatcher *m_alerts;
    QListView *m_list;
    QLabel *m_stamp;
    QWidget *m_busy;
    std::function<bool()> m_notifying;
};
