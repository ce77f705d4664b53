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
    if (eventId.isEmpty())
        return {};
    const QString host = QUrl(service).host().toLower();
    const auto within = [&host](QLatin1String domain) {
        return host == domain || host.endsWith(QLatin1Char('.') + domain);
    };
    const QString id = QString::fromLatin1(QUrl::toPercentEncoding(eventId));
    if (within(QLatin1String("ingv.it")))
        return QUrl(QStringLiteral("https://terremoti.ingv.it/event/") + id);
    if (within(QLatin1String("seismicportal.eu")))
        return QUrl(QStringLiteral("https://www.seismicportal.eu/eventdetails.html?unid=") + id);
    if (host == QLatin1String("earthquake.usgs.gov"))
        return QUrl(QStringLiteral("https://earthquake.usgs.gov/earthquakes/eventpage/") + id);
    return {};
}
