#include "app/staledataview.h"

#include "alerts/alertdispatcher.h"
#include "app/statushistory.h"
#include "app/windowcontrols.h"
#include "common/clock.h"
#include "feed/refreshcycle.h"
#include "feed/servicewatch.h"

StaleDataView::StaleDataView(RefreshCycle *cycle, StatusHistory *status, AlertDispatcher *alerts,
                             QListView *list, QLabel *stamp, QWidget *busy,
                             std::function<bool()> notifying, QObject *parent)
    : QObject(parent), m_cycle(cycle), m_status(status), m_alerts(alerts), m_list(list),
      m_stamp(stamp), m_busy(busy), m_notifying(std::move(notifying))
{
    connect(cycle, &RefreshCycle::dataStale, this, &StaleDataView::onDataStale);
    connect(cycle, &RefreshCycle::dataBack, this, &StaleDataView::onDataBack);
    connect(cycle, &RefreshCycle::refreshEnded, this, &StaleDataView::showMarks);
}

void StaleDataView::onDataStale()
{
    const ServiceWatch &watch = m_cycle->watch();
    const QString notice = staleNotice(watch.since().secsTo(Clock::nowUtc()), watch.reason());
    m_status->note(notice);
    if (m_notifying()) {
        Notification notification;
        notification.summary = notice;
        notification.body = staleNotificationBody(watch.since().toLocalTime(), Clock::now().date(),
                                                  watch.lastData().isValid());
        m_alerts->notify({notification});
    }
    showMarks();
}

void StaleDataView::onDataBack(qint64 seconds, bool hadData)
{
    m_status->note(dataBackText(seconds, hadData));
    showMarks();
}

void StaleDataView::showMarks()
{
    const ServiceWatch &watch = m_cycle->watch();
    const QString why = watch.isStale()
                            ? staleSinceText(watch.since().toLocalTime(), Clock::now().date(),
                                             watch.lastData().isValid(), watch.reason())
                            : QString();
    showStale(m_list, m_stamp, m_busy, why);
    emit staleChanged(why);
}
