#pragma once

#include <QObject>

class QSocketNotifier;

/// Turns SIGTERM and SIGINT (a log-out, a system shutdown, Ctrl+C) into a Qt signal delivered
/// on the event loop, so the program can close as orderly as from its close button.
/// One watcher per process.
class TerminationWatcher : public QObject
{
    Q_OBJECT
public:
    explicit TerminationWatcher(QObject *parent = nullptr);
    ~TerminationWatcher() override;

signals:
    /// The process was asked to end.
    void terminationRequested();

private:
    void onNotified();

    QSocketNotifier *m_notifier = nullptr;
};
