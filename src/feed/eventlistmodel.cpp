#include "feed/eventlistmodel.h"

#include "feed/eventcatalog.h"
#include "feed/eventtooltip.h"
#include "feed/fdsnquery.h"

#include <QUrl>

EventListModel::EventListModel(const EventCatalog *catalog, QObject *parent)
    : QAbstractListModel(parent), m_catalog(catalog)
{
    connect(catalog, &EventCatalog::listingChanged, this, &EventListModel::relist);
    // The row's text stays the provider's; its tooltip keeps what the magnitude was.
    connect(catalog, &EventCatalog::eventsUpdated, this, [this](const QList<EventUpdate> &updates) {
        for (const EventUpdate &update : updates) {
            if (update.fields & EventField::Magnitude)
                m_magnitudeBefore.insert(update.after.id, update.before.magnitudeText.trimmed());
        }
    });
    relist();
}

int EventListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_catalog->listed().size());
}

qsizetype EventListModel::listedAt(int row) const
{
    const std::optional<qsizetype> at =
        replyIndexForRow(m_catalog->listed().size(), m_catalog->textOrder(), m_order, row);
    return at.value_or(-1);
}

const Event *EventListModel::eventAt(int row) const
{
    const qsizetype at = listedAt(row);
    return at < 0 ? nullptr : &m_catalog->listed().at(at);
}

QVariant EventListModel::data(const QModelIndex &index, int role) const
{
    const Event *event = index.isValid() ? eventAt(index.row()) : nullptr;
    if (!event)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return event->row;
    case Qt::ToolTipRole:
        return eventToolTip(*event, m_home, m_magnitudeBefore.value(event->id),
                            m_silent.value(event->id));
    case EventIdRole:
        return event->id;
    case IsNewRole:
        return !m_newIds.isEmpty() && m_newIds.contains(event->id);
    case EventPageRole:
        return eventPageUrl(m_service, event->id);
    case FeltReportRole:
        return feltReportUrl(m_service, event->id);
    default:
        return {};
    }
}

void EventListModel::setOrder(ListOrder order)
{
    if (order == m_order)
        return;
    m_order = order;
    relist();
}

void EventListModel::setNewIds(const QSet<QString> &ids)
{
    m_newIds = ids;
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {IsNewRole});
}

QModelIndex EventListModel::indexOfId(const QString &id) const
{
    if (!m_rowsIndexed) {
        const int rows = rowCount();
        m_rowById.clear();
        m_rowById.reserve(rows);
        for (int row = 0; row < rows; ++row) {
            const Event *event = eventAt(row);
            if (!m_rowById.contains(event->id))
                m_rowById.insert(event->id, row);
        }
        m_rowsIndexed = true;
    }
    const auto row = m_rowById.constFind(id);
    return row == m_rowById.cend() ? QModelIndex() : index(row.value());
}

void EventListModel::addSilentReasons(const QHash<QString, QString> &reasons)
{
    for (auto reason = reasons.cbegin(); reason != reasons.cend(); ++reason) {
        if (reason.value().isEmpty())
            m_silent.remove(reason.key());
        else
            m_silent.insert(reason.key(), reason.value());
    }
    // Events long gone from the catalog leave with it, now and then rather than at each refresh.
    if (m_silent.size() > 2 * m_catalog->events().size() + 1000)
        m_silent.removeIf([this](const auto &entry) { return !m_catalog->find(entry.key()); });
}

void EventListModel::relist()
{
    beginResetModel();
    m_rowsIndexed = false;
    endResetModel();
}
