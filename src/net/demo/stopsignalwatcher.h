#pragma once

#include <QObject>

class QSocketNotifier;

/// Turns SIGINT and SIGTERM into a Qt signal delivered on the event loop, so that the program
/// ends through its own code and its sockets are closed in order. One watcher per process.
class StopSignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit StopSignalWatcher(QObject *parent = nullptr);
    ~StopSignalWatcher() override;

signals:
    void stopRequested();

private:
    void onNotified();

    QSocketNotifier *m_notifier = nullptr;
};
