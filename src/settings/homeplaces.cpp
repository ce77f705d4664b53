#include "settings/homeplaces.h"

#include <QFile>

namespace {

QList<NamedPlace> readPlaces()
{
    QList<NamedPlace> places;
    QFile file(QStringLiteral(":/places/capoluoghi.csv"));
    if (!file.open(QIODevice::ReadOnly))
        return places;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines.mid(1)) { // the first line names the columns
        const QStringList fields = line.trimmed().split(QLatin1Char(';'));
        if (fields.size() != 3)
            continue;
        const std::optional<double> latitude = degreesFromText(fields.at(1), true);
        const std::optional<double> longitude = degreesFromText(fields.at(2), false);
        if (latitude && longitude)
            places.append({fields.at(0), {*latitude, *longitude}});
    }
    return places;
}

} // namespace

const QList<NamedPlace> &provincialCapitals()
{
    static const QList<NamedPlace> places = readPlaces();
    return places;
}

std::optional<NamedPlace> capitalNamed(const QString &name)
{
    for (const NamedPlace &place : provincialCapitals()) {
        if (place.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return place;
    }
    return std::nullopt;
}
