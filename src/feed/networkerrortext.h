#pragma once

#include <QNetworkReply>
#include <QSslError>
#include <QString>

/// The most characters of a server's own words (a reason phrase, a name it sent) that a message
/// shows.
inline constexpr qsizetype kMaxReasonLength = 100;

/// A server's own words as a message shows them: whole up to kMaxReasonLength characters, else
/// cut to that many, the last of them "…". A character outside the basic plane is never split.
QString shortReason(const QString &words);

/// A short Italian description of why a query to `host` brought no reply, for the status
/// caption. `timeoutMs` is the wait that ran out, for a timeout. Every error Qt reports has
/// a text of its own; Qt's English description belongs in the log only.
QString networkErrorText(QNetworkReply::NetworkError error, const QString &host, int timeoutMs);

/// Why a certificate was refused, in a few Italian words: "certificato scaduto", "certificato
/// rilasciato per un altro nome (altro.example)", "certificato di un'autorità sconosciuta" ...
QString sslErrorText(const QSslError &error);

/// A short Italian description of an HTTP `status` other than 200 that `host` answered a query
/// with, its code in brackets: "Servizio non disponibile su webservices.ingv.it (HTTP 503)".
QString httpStatusText(int status, const QString &host);
