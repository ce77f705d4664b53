#include "feed/fdsnquery.h"

#include <QDate>

QByteArray fdsnQueryPath(const QDate &today, const QString &threshold)
{
    const QByteArray start = today.addDays(-20).toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    return QByteArrayLiteral("/fdsnws/event/1/query?starttime=") + start +
           QByteArrayLiteral("T00:00:00&format=text&minmag=") + QUrl::toPercentEncoding(threshold);
}

QUrl fdsnQueryUrl(const QString &base, const QDate &today, const QString &threshold, QString *error)
{
    QString trimmed = base.trimmed();
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QUrl baseUrl(trimmed, QUrl::StrictMode);
    const bool usable =
        baseUrl.isValid() && !baseUrl.host().isEmpty() &&
        (baseUrl.scheme() == QLatin1String("http") || baseUrl.scheme() == QLatin1String("https")) &&
        !baseUrl.hasQuery() && !baseUrl.hasFragment();
    if (!usable) {
        if (error)
            *error = QStringLiteral("Indirizzo del servizio FDSN non valido: \"%1\"").arg(base);
        return {};
    }
    const QUrl url =
        QUrl::fromEncoded(trimmed.toUtf8() + fdsnQueryPath(today, threshold), QUrl::StrictMode);
    if (error)
        error->clear();
    return url;
}

QUrl eventPageUrl(const QString &service, const QString &eventId)
{
    const QString host = QUrl(service).host().toLower();
    const bool ingv = host == QLatin1String("ingv.it") || host.endsWith(QLatin1String(".ingv.it"));
    if (!ingv || eventId.isEmpty())
        return {};
    return QUrl(QStringLiteral("https://terremoti.ingv.it/event/") +
                QString::fromLatin1(QUrl::toPercentEncoding(eventId)));
}
