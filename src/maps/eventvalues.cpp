#include "maps/eventvalues.h"

#include <QStringList>

std::optional<EventValues> eventValues(const QString &eventLine, QString *error)
{
    const QStringList f = eventLine.split(QLatin1Char('|'));
    if (f.size() < 7) {
        *error = QStringLiteral("Riga di evento non valida: \"%1\"").arg(eventLine);
        return std::nullopt;
    }
    const QChar degree(0x00B0);
    EventValues v;
    v.place = f.at(1).trimmed();
    v.date = f.at(2).trimmed();
    v.magnitude = f.at(3).trimmed();
    v.depth = f.at(4).trimmed();
    v.latitude = QString(f.at(5)).remove(degree).remove(QLatin1Char('N')).trimmed();
    v.longitude = QString(f.at(6)).remove(degree).remove(QLatin1Char('E')).trimmed();
    return v;
}
