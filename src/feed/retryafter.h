#pragma once

#include <QByteArray>
#include <QDateTime>

#include <optional>

/// The seconds a `Retry-After` header value asks the client to wait, counted from `nowUtc`:
/// either a number of seconds or an HTTP date (the IMF form "Sun, 06 Nov 1994 08:49:37 GMT",
/// or the older RFC 850 and asctime forms). A date already past gives 0. Nothing when the
/// value is empty or neither form.
std::optional<qint64> retryAfterSeconds(const QByteArray &value, const QDateTime &nowUtc);
