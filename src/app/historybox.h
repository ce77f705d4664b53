#pragma once

#include <QComboBox>
#include <QTime>

class QFontMetrics;

/// The entry the history keeps for a status message given at `time`: the message as it is when
/// it begins with its own time ("10:40:17 - Dati ricevuti"), else "10:40:17 - " and the message.
QString historyEntry(const QString &message, const QTime &time);

/// What of `entry` fits in `width` pixels of `metrics`: the whole entry; else the entry
/// without its leading time, which the tooltip and the list still give; else without a short
/// label before a colon too ("Nuovo evento: "); else that text cut at its end, where the last
/// word that fits is followed by "…".
QString fittedEntry(const QString &entry, const QFontMetrics &metrics, int width);

/// The status history ("Combo3"): the newest message as its text, every message of the run in
/// its list. The text shown is fitted to the box (fittedEntry()) and its tooltip is the whole
/// message; the list opens as wide as its longest message needs, up to the screen's width.
class HistoryBox : public QComboBox
{
    Q_OBJECT
public:
    explicit HistoryBox(QWidget *parent = nullptr);

    /// The entries the list keeps, the newest last.
    static constexpr int kLength = 500;

    /// Keeps `entry` as the newest of the list, the oldest going once there are kLength. When
    /// `shown` it becomes the box's text; else the box goes on showing what it showed.
    void addEntry(const QString &entry, bool shown);
    /// Shows `message` as the box's text without keeping it in the list, until an entry is
    /// shown or the caption is cleared (an empty message).
    void setCaption(const QString &message);
    /// The text the box shows: the caption when one is set, else the current entry.
    QString shownText() const;

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_caption;
};
