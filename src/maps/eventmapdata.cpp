#include "maps/eventmapdata.h"

#include "feed/eventline.h"
#include "feed/fdsnquery.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

QString ageClass(const QDateTime &eventUtc, const QDateTime &nowUtc)
{
    const qint64 seconds = eventUtc.secsTo(nowUtc);
    if (seconds < 3600)
        return QStringLiteral("ora");
    if (seconds < 24 * 3600)
        return QStringLiteral("giorno");
    if (seconds < 7 * 24 * 3600)
        return QStringLiteral("settimana");
    return QStringLiteral("vecchio");
}

QJsonObject eventMapData(const QList<Event> &listed, const std::optional<NamedPlace> &home,
                         const QDateTime &nowUtc, const QString &service)
{
    QJsonArray events;
    for (const Event &event : listed) {
        QJsonObject e{{"id", event.id},
                      {"place", event.place.trimmed()},
                      {"lat", event.point.latitude},
                      {"lon", event.point.longitude},
                      {"magnitude", event.magnitude ? QJsonValue(*event.magnitude) : QJsonValue()},
                      {"magnitudeText", event.listedMagnitude()},
                      {"depth", event.depthText.trimmed()},
                      {"localTime", event.localTimeText},
                      {"utcTime", eventTimeText(event.utcTime)},
                      {"age", ageClass(event.utcTime, nowUtc)}};
        if (home)
            e.insert(QStringLiteral("distanceKm"),
                     qint64(std::lround(distanceKm(home->point, event.point))));
        const QUrl page = eventPageUrl(service, event.id);
        if (!page.isEmpty())
            e.insert(QStringLiteral("page"), page.toString(QUrl::FullyEncoded));
        const QUrl felt = feltReportUrl(service, event.id);
        if (!felt.isEmpty())
            e.insert(QStringLiteral("felt"), felt.toString(QUrl::FullyEncoded));
        events.append(e);
    }
    QJsonObject data{{"events", events}, {"credit", dataCredit(service)}};
    if (home)
        data.insert(QStringLiteral("home"), QJsonObject{{"name", home->displayName()},
                                                        {"lat", home->point.latitude},
                                                        {"lon", home->point.longitude}});
    return data;
}

namespace {

QString scriptJson(const QJsonDocument &document)
{
    QString json = QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    json.replace(QChar(0x2028), QLatin1String("\\u2028"));
    json.replace(QChar(0x2029), QLatin1String("\\u2029"));
    return json;
}

} // namespace

QString scriptArgument(const QJsonObject &data)
{
    return scriptJson(QJsonDocument(data));
}

QString scriptArgument(const QString &text)
{
    // A JSON array of one string, without its brackets: the string quoted and escaped.
    const QString array = scriptJson(QJsonDocument(QJsonArray{text}));
    return array.mid(1, array.size() - 2);
}
