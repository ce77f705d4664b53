#include "feed/pushmessage.h"

#include "feed/event.h"
#include "feed/providers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>

namespace {

PushReading skipped(PushSkip skip, const QString &why)
{
    PushReading reading;
    reading.skip = skip;
    reading.why = why;
    return reading;
}

/// An ISO 8601 time as UTC; a time without an offset is taken as UTC. Null when it does not
/// read.
QDateTime utcFromIso(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        return {};
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC);
    return time.toUTC();
}

} // namespace

PushReading readPushFrame(const QByteArray &frame)
{
    if (frame.size() > kMaxPushFrameBytes)
        return skipped(PushSkip::TooLarge, QStringLiteral("frame of %1 bytes").arg(frame.size()));

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(frame, &error);
    if (error.error != QJsonParseError::NoError)
        return skipped(
            PushSkip::NotJson,
            QStringLiteral("no JSON at byte %1: %2").arg(error.offset).arg(error.errorString()));
    if (!document.isObject())
        return skipped(PushSkip::NotJson, QStringLiteral("no JSON object"));
    const QJsonObject message = document.object();

    PushedEvent event;
    const QString action = message.value(QLatin1String("action")).toString();
    if (action == QLatin1String("create"))
        event.action = PushAction::Create;
    else if (action == QLatin1String("update"))
        event.action = PushAction::Update;
    else
        return skipped(PushSkip::OtherAction, QStringLiteral("action \"%1\"").arg(action));

    const QJsonValue data = message.value(QLatin1String("data"));
    const QJsonValue properties = data.toObject().value(QLatin1String("properties"));
    if (!data.isObject() || !properties.isObject())
        return skipped(PushSkip::NoFeature, QStringLiteral("no feature with properties"));
    const QJsonObject fields = properties.toObject();

    const auto text = [&fields](const char *name) -> std::optional<QString> {
        const QJsonValue value = fields.value(QLatin1String(name));
        if (!value.isString())
            return std::nullopt;
        return value.toString();
    };
    const auto number = [&fields](const char *name) -> std::optional<double> {
        const QJsonValue value = fields.value(QLatin1String(name));
        if (!value.isDouble())
            return std::nullopt;
        return value.toDouble();
    };

    for (const char *name : {"unid", "time", "magtype", "flynn_region", "auth"}) {
        if (!text(name))
            return skipped(PushSkip::MissingField,
                           QStringLiteral("no text \"%1\"").arg(QLatin1String(name)));
    }
    for (const char *name : {"lat", "lon", "depth", "mag"}) {
        if (!number(name))
            return skipped(PushSkip::MissingField,
                           QStringLiteral("no number \"%1\"").arg(QLatin1String(name)));
    }

    event.unid = *text("unid");
    if (event.unid.trimmed().isEmpty())
        return skipped(PushSkip::BadValue, QStringLiteral("empty \"unid\""));
    event.utcTime = utcFromIso(*text("time"));
    if (!event.utcTime.isValid())
        return skipped(PushSkip::BadValue, QStringLiteral("time \"%1\"").arg(*text("time")));
    event.point = {*number("lat"), *number("lon")};
    if (std::abs(event.point.latitude) > 90 || std::abs(event.point.longitude) > 180)
        return skipped(
            PushSkip::BadValue,
            QStringLiteral("point %1, %2").arg(event.point.latitude).arg(event.point.longitude));
    event.depth = *number("depth");
    event.magnitude = *number("mag");
    // Qt's reader refuses numbers beyond a double today; an infinite one would pass every
    // threshold.
    if (!std::isfinite(event.depth) || !std::isfinite(event.magnitude))
        return skipped(PushSkip::BadValue, QStringLiteral("depth or magnitude not finite"));
    event.magnitudeType = *text("magtype");
    event.region = *text("flynn_region");
    event.author = *text("auth");

    PushReading reading;
    reading.event = std::move(event);
    return reading;
}

bool GeoBox::contains(const GeoPoint &point) const
{
    return point.latitude >= south && point.latitude <= north && point.longitude >= west &&
           point.longitude <= east;
}

std::optional<GeoBox> serviceArea(const QString &service)
{
    const Provider *provider = providerOf(service);
    if (provider && provider->name == QLatin1String("INGV"))
        return GeoBox{35, 48, 6, 19};
    return std::nullopt;
}

PushRelevance pushRelevance(const PushedEvent &event, const QString &service, double threshold,
                            const QDateTime &nowUtc)
{
    const std::optional<GeoBox> area = serviceArea(service);
    if (area && !area->contains(event.point))
        return PushRelevance::OutsideArea;
    if (event.magnitude < threshold)
        return PushRelevance::BelowThreshold;
    const qint64 ageMs = event.utcTime.msecsTo(nowUtc);
    if (ageMs >= kPushMaxAge * 1000)
        return PushRelevance::TooOld;
    if (-ageMs > kPushFutureSlack * 1000)
        return PushRelevance::InFuture;
    return PushRelevance::Relevant;
}

bool sameQuake(const QDateTime &timeA, const GeoPoint &pointA, const QDateTime &timeB,
               const GeoPoint &pointB)
{
    if (!timeA.isValid() || !timeB.isValid())
        return false;
    return std::abs(timeA.msecsTo(timeB)) <= kSameQuakeSeconds * 1000 &&
           distanceKm(pointA, pointB) <= kSameQuakeKm;
}

bool sameQuake(const PushedEvent &pushed, const Event &listed)
{
    return listed.pointRead &&
           sameQuake(pushed.utcTime, pushed.point, listed.utcTime, listed.point);
}
