#include "app/statushistory.h"

#include "app/applog.h"
#include "app/historybox.h"
#include "common/clock.h"

#include <QLabel>

StatusHistory::StatusHistory(QLabel *caption, HistoryBox *history, QObject *parent)
    : QObject(parent), m_caption(caption), m_history(history)
{
}

void StatusHistory::show(const QString &text)
{
    qCDebug(lcApp).noquote() << "status:" << text;
    m_held = false;
    m_caption->setText(text);
    // The combo lies over the status caption: it shows the newest message and keeps the last
    // ones, however long the monitor runs, each with its time.
    m_history->addEntry(historyEntry(text, Clock::now().time()), true);
}

void StatusHistory::note(const QString &text)
{
    qCDebug(lcApp).noquote() << "history:" << text;
    m_history->addEntry(historyEntry(text, Clock::now().time()), false);
}

void StatusHistory::noteOnce(const QString &reason)
{
    if (m_noted.contains(reason))
        return;
    m_noted.insert(reason);
    note(Clock::now().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" - ") + reason);
}

void StatusHistory::showProgress(const QString &text)
{
    qCDebug(lcApp).noquote() << "caption:" << text;
    if (m_held)
        return;
    m_caption->setText(text);
    m_history->setCaption(historyEntry(text, Clock::now().time()));
}
