#include "feed/networkerrortext.h"

QString shortReason(const QString &words)
{
    if (words.size() <= kMaxReasonLength)
        return words;
    qsizetype kept = kMaxReasonLength - 1;
    if (words.at(kept - 1).isHighSurrogate())
        --kept;
    return words.left(kept) + QChar(0x2026);
}

QString networkErrorText(QNetworkReply::NetworkError error, const QString &host, int timeoutMs)
{
    using E = QNetworkReply;
    const auto withHost = [&host](const char *text) { return QString::fromUtf8(text).arg(host); };

    // No default: the compiler names any error that has no text here.
    switch (error) {
    case E::NoError:
        return withHost("Risposta senza stato HTTP da %1");
    case E::ConnectionRefusedError:
        return withHost("Connessione rifiutata da %1");
    case E::RemoteHostClosedError:
        return withHost("Connessione chiusa da %1 prima della risposta");
    case E::HostNotFoundError:
        return withHost("Server %1 non trovato");
    case E::TimeoutError:
    case E::OperationCanceledError:
        return QStringLiteral("Nessuna risposta da %1 entro %2 secondi")
            .arg(host)
            .arg(timeoutMs / 1000.0);
    case E::SslHandshakeFailedError:
        return withHost("Connessione sicura con %1 non riuscita");
    case E::TemporaryNetworkFailureError:
        return withHost("Rete momentaneamente non disponibile per raggiungere %1");
    case E::NetworkSessionFailedError:
        return withHost("Rete non disponibile per raggiungere %1");
    case E::BackgroundRequestNotAllowedError:
        return withHost("Richiesta a %1 non consentita in background");
    case E::TooManyRedirectsError:
        return withHost("Troppi reindirizzamenti da %1");
    case E::InsecureRedirectError:
        return withHost("Reindirizzamento non sicuro da %1");
    case E::UnknownNetworkError:
        return withHost("Errore di rete sconosciuto con %1");
    case E::ProxyConnectionRefusedError:
        return withHost("Il proxy ha rifiutato la connessione a %1");
    case E::ProxyConnectionClosedError:
        return withHost("Il proxy ha chiuso la connessione a %1");
    case E::ProxyNotFoundError:
        return withHost("Proxy non trovato per raggiungere %1");
    case E::ProxyTimeoutError:
        return withHost("Nessuna risposta dal proxy per %1");
    case E::ProxyAuthenticationRequiredError:
        return withHost("Il proxy chiede un'autenticazione per raggiungere %1");
    case E::UnknownProxyError:
        return withHost("Errore sconosciuto del proxy per %1");
    case E::ContentAccessDenied:
        return withHost("Accesso negato da %1");
    case E::ContentOperationNotPermittedError:
        return withHost("Operazione non consentita da %1");
    case E::ContentNotFoundError:
        return withHost("Servizio non trovato su %1");
    case E::AuthenticationRequiredError:
        return withHost("%1 chiede un'autenticazione");
    case E::ContentReSendError:
        return withHost("Impossibile ripetere la richiesta a %1");
    case E::ContentConflictError:
        return withHost("Conflitto segnalato da %1");
    case E::ContentGoneError:
        return withHost("Servizio non più disponibile su %1");
    case E::UnknownContentError:
        return withHost("Risposta non valida da %1");
    case E::ProtocolUnknownError:
        return withHost("Protocollo non supportato per %1");
    case E::ProtocolInvalidOperationError:
        return withHost("Operazione non valida per il protocollo di %1");
    case E::ProtocolFailure:
        return withHost("Errore di protocollo nella risposta di %1");
    case E::InternalServerError:
        return withHost("Errore interno del server %1");
    case E::OperationNotImplementedError:
        return withHost("Operazione non supportata da %1");
    case E::ServiceUnavailableError:
        return withHost("Servizio non disponibile su %1");
    case E::UnknownServerError:
        return withHost("Errore sconosciuto del server %1");
    }
    return QStringLiteral("Errore di rete %1 con %2").arg(int(error)).arg(host);
}

QString httpStatusText(int status, const QString &host)
{
    const auto text = [&](const char *words) {
        return QString::fromUtf8(words).arg(host) + QStringLiteral(" (HTTP %1)").arg(status);
    };
    switch (status) {
    case 204:
        return text("Nessun evento da %1");
    case 400:
        return text("Richiesta rifiutata da %1");
    case 401:
    case 407:
        return text("%1 chiede un'autenticazione");
    case 403:
        return text("Accesso negato da %1");
    case 404:
        return text("Servizio non trovato su %1");
    case 410:
        return text("Servizio non più disponibile su %1");
    case 413:
    case 414:
        return text("Richiesta troppo ampia per %1");
    case 429:
        return text("Troppe richieste a %1");
    case 500:
        return text("Errore interno del server %1");
    case 502:
    case 504:
        return text("Il server %1 non raggiunge il servizio");
    case 503:
        return text("Servizio non disponibile su %1");
    }
    if (status >= 400 && status < 500)
        return text("Richiesta rifiutata da %1");
    if (status >= 500 && status < 600)
        return text("Errore del server %1");
    return text("Risposta inattesa da %1");
}

QString sslErrorText(const QSslError &error)
{
    using E = QSslError;
    switch (error.error()) {
    case E::CertificateExpired:
        return QStringLiteral("certificato scaduto");
    case E::CertificateNotYetValid:
        return QStringLiteral("certificato non ancora valido");
    case E::HostNameMismatch: {
        const QStringList names = error.certificate().subjectAlternativeNames().values();
        const QString name =
            names.isEmpty() ? error.certificate().subjectInfo(QSslCertificate::CommonName).value(0)
                            : names.constFirst();
        return name.isEmpty() ? QStringLiteral("certificato rilasciato per un altro nome")
                              : QStringLiteral("certificato rilasciato per un altro nome (%1)")
                                    .arg(shortReason(name));
    }
    case E::UnableToGetIssuerCertificate:
    case E::UnableToGetLocalIssuerCertificate:
    case E::UnableToVerifyFirstCertificate:
    case E::SelfSignedCertificate:
    case E::SelfSignedCertificateInChain:
    case E::CertificateUntrusted:
        return QStringLiteral("certificato di un'autorità sconosciuta");
    case E::CertificateRevoked:
        return QStringLiteral("certificato revocato");
    default:
        break;
    }
    return QStringLiteral("certificato non accettato (%1)").arg(error.errorString());
}
