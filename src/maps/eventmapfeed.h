#pragma once

#include "feed/namedplace.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class EventCatalog;

/// The data of the map of all events (see eventMapData), made from the events an event catalog
/// lists, and made only when it is asked for.
///
/// A change of the listing, or of home or the service once something has been listed, makes
/// the data due: `changed` tells so at once, and data() makes it when it is next asked for,
/// with the ages of the events as they were at the change. Nobody asking, nothing is made.
class EventMapFeed : public QObject
{
    Q_OBJECT
public:
    explicit EventMapFeed(QObject *parent = nullptr);

    /// Takes the listed events of `catalog` from its next change on.
    void setCatalog(const EventCatalog *catalog);
    /// The home place (distances, its mark) and the FDSN service (event pages, the credit) the
    /// data is made with. Once something has been listed, the data is due again as of now.
    void setHomeAndService(const std::optional<NamedPlace> &home, const QString &service);

    /// The data as of the last change, made now when it is due; empty before anything was
    /// listed.
    QJsonObject data();

signals:
    /// The data is due: data() would now make it afresh.
    void changed();

private:
    void makeDue();

    QPointer<const EventCatalog> m_catalog;
    std::optional<NamedPlace> m_home;
    QString m_service;
    bool m_listed = false; // the catalog has listed events since it was taken
    QDateTime m_dueAt;     // the change the data has yet to take; null: none
    QJsonObject m_data;
};
