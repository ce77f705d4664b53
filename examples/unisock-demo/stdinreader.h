#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

/// Reads standard input from the event loop and cuts it into UTF-8 lines: a line ends at a line
/// feed, a carriage return before it is dropped, and an unfinished last line counts as a line.
class StdinReader : public QObject
{
    Q_OBJECT
public:
    explicit StdinReader(QObject *parent = nullptr);

    /// Starts reading; nothing is read before.
    void start();

signals:
    void lineRead(const QString &line);
    /// Standard input is at its end (or cannot be read); no more lines follow.
    void finished();

private:
    void onReadable();
    void finish();

    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_pending;
};
