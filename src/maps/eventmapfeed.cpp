#include "maps/eventmapfeed.h"

#include "common/clock.h"
#include "feed/eventcatalog.h"
#include "maps/eventmapdata.h"

EventMapFeed::EventMapFeed(QObject *parent) : QObject(parent) {}

void EventMapFeed::setCatalog(const EventCatalog *catalog)
{
    if (m_catalog)
        disconnect(m_catalog, nullptr, this, nullptr);
    m_catalog = catalog;
    if (!catalog)
        return;
    connect(catalog, &EventCatalog::listingChanged, this, [this] {
        m_listed = true;
        makeDue();
    });
}

void EventMapFeed::setHomeAndService(const std::optional<NamedPlace> &home, const QString &service)
{
    m_home = home;
    m_service = service;
    if (m_listed)
        makeDue();
}

QJsonObject EventMapFeed::data()
{
    if (m_dueAt.isValid() && m_catalog) {
        m_data = eventMapData(m_catalog->listed(), m_home, m_dueAt, m_service);
        m_dueAt = {};
    }
    return m_data;
}

void EventMapFeed::makeDue()
{
    m_dueAt = Clock::nowUtc();
    emit changed();
}
