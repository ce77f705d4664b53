#pragma once

#include "feed/geo.h"

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

struct Event;

/// The largest frame of the push service that is read: 64 KiB.
inline constexpr qsizetype kMaxPushFrameBytes = 64 * 1024;

/// What a push tells of an event.
enum class PushAction
{
    Create, ///< the event is new
    Update, ///< the event was published before and has changed
};

/// One event as the push service sent it, read once.
struct PushedEvent
{
    PushAction action = PushAction::Create;
    QString unid;          ///< the push service's own identifier of the event
    QDateTime utcTime;     ///< the origin time, UTC, to the millisecond as sent
    GeoPoint point;        ///< the epicentre
    double depth = 0;      ///< kilometres below the surface
    double magnitude = 0;  ///< as sent
    QString magnitudeType; ///< as sent ("ml", "mb", "Mw" ...)
    QString region;        ///< the region's name as sent, upper-case English ("CENTRAL ITALY")
    QString author;        ///< who located it ("INGV", "EMSC" ...)
};
Q_DECLARE_METATYPE(PushedEvent)

/// Why a frame of the push service gave no event.
enum class PushSkip
{
    None,         ///< the frame was read
    TooLarge,     ///< over kMaxPushFrameBytes
    NotText,      ///< a binary frame
    NotJson,      ///< no JSON object
    OtherAction,  ///< `action` missing or neither "create" nor "update"
    NoFeature,    ///< `data` or its `properties` missing or no object
    MissingField, ///< a field of the event missing or of the wrong kind
    BadValue,     ///< a field out of its range, or a time that does not read
};

/// The reading of one frame: the event, or why there is none.
struct PushReading
{
    std::optional<PushedEvent> event;
    PushSkip skip = PushSkip::None;
    QString why; ///< the skip in words, naming the field, for the debug log; empty when read
};
Q_DECLARE_METATYPE(PushReading)

/// Reads a text frame of the push service, `{"action": "create" | "update", "data": <GeoJSON
/// Feature>}`, whose feature's `properties` carry `unid`, `time` (ISO 8601, UTC when no offset
/// is written), `lat`, `lon`, `depth` (kilometres, positive), `mag`, `magtype`, `flynn_region`
/// and `auth`. Numbers must be JSON numbers, texts JSON strings (they may be empty, except
/// `unid`). Anything else is skipped with its reason; nothing throws.
PushReading readPushFrame(const QByteArray &frame);

/// A rectangle of latitudes and longitudes, edges included.
struct GeoBox
{
    double south = 0;
    double north = 0;
    double west = 0;
    double east = 0;

    bool contains(const GeoPoint &point) const;
};

/// The area whose events the list of `service` carries: the box 35°–48° N, 6°–19° E for INGV;
/// none (the whole Earth) for any other service.
std::optional<GeoBox> serviceArea(const QString &service);

/// How much a pushed event matters to the list.
enum class PushRelevance
{
    Relevant,       ///< the list would carry it: it should be told
    OutsideArea,    ///< outside the area of the list's service
    BelowThreshold, ///< under the list's threshold
    TooOld,         ///< its origin is an hour old or older
    InFuture,       ///< its origin lies further ahead than a clock may be wrong (kPushFutureSlack)
};

/// Seconds an origin time may lie ahead of the monitor's clock and still be taken as now.
inline constexpr qint64 kPushFutureSlack = 10 * 60;
/// Seconds after its origin that a pushed event stops mattering: an hour.
inline constexpr qint64 kPushMaxAge = 60 * 60;

/// Whether `event` matters to a list of `service` with `threshold`, at `nowUtc`: inside the
/// service's area, its magnitude at or above the threshold, its origin less than kPushMaxAge
/// before `nowUtc` (and no more than kPushFutureSlack after it).
PushRelevance pushRelevance(const PushedEvent &event, const QString &service, double threshold,
                            const QDateTime &nowUtc);

/// Seconds apart that two origin times may be for one quake.
inline constexpr qint64 kSameQuakeSeconds = 30;
/// Kilometres apart that two epicentres may be for one quake.
inline constexpr double kSameQuakeKm = 100;

/// Whether two reports are of the same quake: origin times at most kSameQuakeSeconds apart and
/// epicentres at most kSameQuakeKm apart.
bool sameQuake(const QDateTime &timeA, const GeoPoint &pointA, const QDateTime &timeB,
               const GeoPoint &pointB);
/// The same for a pushed event and a listed one; a listed event whose point does not read is
/// no match.
bool sameQuake(const PushedEvent &pushed, const Event &listed);
