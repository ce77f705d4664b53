#pragma once

#include "feed/eventcatalog.h"
#include "feed/eventline.h"
#include "feed/listorder.h"

#include <QList>
#include <QStringList>

/// The events of reply lines as the reader reads them, each line alone; a line that cannot be
/// read is left out, as a reply leaves it out.
inline QList<Event> readEvents(const QStringList &replyLines)
{
    QList<Event> events;
    for (const QString &line : replyLines) {
        QString why;
        if (std::optional<Event> event = parseEvent(normaliseReplyText(line), &why))
            events.append(std::move(*event));
    }
    return events;
}

/// The event of one reply line that can be read.
inline Event readEvent(const QString &replyLine)
{
    return readEvents({replyLine}).value(0);
}

/// The catalog after a refresh that listed `events`, all of them new.
inline void refresh(EventCatalog &catalog, const QList<Event> &events)
{
    QStringList lines;
    for (const Event &event : events)
        lines << event.line;
    catalog.takeRefresh(events, events, textOrderIndices(lines));
}
