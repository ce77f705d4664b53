#include "feed/localtime.h"

QDateTime UtcToLocal(const QDate &date, const QTime &time)
{
    const QTime whole(time.hour(), time.minute(), time.second());
    return QDateTime(date, whole, Qt::UTC).toLocalTime();
}
