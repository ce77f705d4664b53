#pragma once

#include "feed/event.h"
#include "feed/listorder.h"
#include "feed/namedplace.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class EventCatalog;

/// The rows of the visible event list ("List1"): the listed events of an EventCatalog in the
/// list's order. A row shows the event's list row exactly (Qt::DisplayRole); the other roles
/// give its EventID, whether it is among the new events of the last refresh that brought
/// any, its tooltip, the address of its page on the FDSN service and that of its felt-report
/// questionnaire.
class EventListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        EventIdRole = Qt::UserRole + 1, ///< QString
        IsNewRole,                      ///< bool
        EventPageRole,                  ///< QUrl; empty when the service has no event pages
        FeltReportRole, ///< QUrl of its felt-report questionnaire; empty when it has none
    };

    /// A model that shows the listed events of `catalog` and follows its changes.
    explicit EventListModel(const EventCatalog *catalog, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    /// The order of the rows. Changing it lays the rows out again.
    ListOrder order() const { return m_order; }
    void setOrder(ListOrder order);

    /// The EventIDs marked as new; their rows are told through IsNewRole.
    void setNewIds(const QSet<QString> &ids);

    /// Why events were not announced (EventID -> reason), for their tooltips ("Non annunciato:
    /// …"); added to those known. An empty reason takes an event's away (it was announced after
    /// all).
    void addSilentReasons(const QHash<QString, QString> &reasons);
    /// The home place the tooltips measure the distance from; none without one.
    void setHome(const std::optional<NamedPlace> &home) { m_home = home; }
    /// The FDSN service the events come from, whose provider has their pages and questionnaires.
    void setService(const QString &service) { m_service = service; }

    /// The event of row `row`, or null outside the list. Valid until the model next changes.
    const Event *eventAt(int row) const;
    /// The row that shows the event `id`, the first of several; invalid when none does.
    QModelIndex indexOfId(const QString &id) const;

private:
    void relist();
    qsizetype listedAt(int row) const;

    const EventCatalog *m_catalog;
    ListOrder m_order = ListOrder::Normal;
    // The first row of each EventID in the present order, made when an EventID is first looked
    // up after the rows changed: a refresh or an order switch does not pay for it.
    mutable QHash<QString, int> m_rowById;
    mutable bool m_rowsIndexed = false;
    QSet<QString> m_newIds;
    QHash<QString, QString> m_magnitudeBefore; // EventID -> its magnitude before a revision
    QHash<QString, QString> m_silent;          // EventID -> why it was not announced
    std::optional<NamedPlace> m_home;
    QString m_service;
};
