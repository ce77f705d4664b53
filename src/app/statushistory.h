#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class HistoryBox;
class QLabel;

/// The status caption and the history under it ("Combo3"): what the monitor tells the user, each
/// message with its time.
///
/// A caption that tells of new events is held: the progress of the refreshes after it does not
/// replace it, a status message does.
class StatusHistory : public QObject
{
    Q_OBJECT
public:
    StatusHistory(QLabel *caption, HistoryBox *history, QObject *parent = nullptr);

    /// Shows `text` in the caption and keeps it in the history.
    void show(const QString &text);
    /// Keeps `text` in the history only: the caption goes on showing what it showed.
    void note(const QString &text);
    /// Keeps `reason` in the history, with the time, the first time it comes in this run: a
    /// voice that fails fails again at every event, and the caption goes on telling of the event.
    void noteOnce(const QString &reason);
    /// Shows `text` in the caption only, kept out of the history; a held caption stays.
    void showProgress(const QString &text);
    /// Holds the caption over the progress of the refreshes to come, or lets it go.
    void holdCaption(bool held) { m_held = held; }
    bool isCaptionHeld() const { return m_held; }

private:
    QLabel *m_caption;
    HistoryBox *m_history;
    bool m_held = false;
    QSet<QString> m_noted; // the reasons noteOnce has kept
};
