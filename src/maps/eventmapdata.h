#pragma once

#include "feed/event.h"
#include "feed/geo.h"
#include "feed/namedplace.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

/// How old an event is, as the map colours it: "ora" (the last hour), "giorno" (the last 24
/// hours), "settimana" (the last 7 days), "vecchio".
QString ageClass(const QDateTime &eventUtc, const QDateTime &nowUtc);

/// The data of the map of all events: one entry per event of `listed` (newest first) with its
/// EventID, place, coordinates, magnitude, depth, local and UTC time, age class, distance from
/// `home`, the address of its page on the FDSN `service` and that of its felt-report
/// questionnaire (each only when it has one); home, by its display name; and the
/// credit the events' source asks for (dataCredit()). The values are data, to be shown as text
/// by the page.
QJsonObject eventMapData(const QList<Event> &listed, const std::optional<NamedPlace> &home,
                         const QDateTime &nowUtc, const QString &service);

/// `data` as the argument of a script call: JSON, with the two line separators JSON allows in
/// strings but older script engines do not escaped too.
QString scriptArgument(const QJsonObject &data);
/// `text` as a string argument of a script call, quoted and escaped the same way.
QString scriptArgument(const QString &text);
