#include "feed/fdsnquery.h"

#include <QDate>
#include <QHostAddress>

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
        !baseUrl.hasQuery() && !baseUrl.hasFragment() && baseUrl.userInfo().isEmpty();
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

namespace {

// Whether `service` lies on `domain` or one of its subdomains.
bool onDomain(const QString &service, QLatin1String domain)
{
    const QString host = QUrl(service).host().toLower();
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

} // namespace

QUrl eventPageUrl(const QString &service, const QString &eventId)
{
    if (eventId.isEmpty())
        return {};
    const QString host = QUrl(service).host().toLower();
    const auto within = [&service](QLatin1String domain) { return onDomain(service, domain); };
    const QString id = QString::fromLatin1(QUrl::toPercentEncoding(eventId));
    if (within(QLatin1String("ingv.it")))
        return QUrl(QStringLiteral("https://terremoti.ingv.it/event/") + id);
    if (within(QLatin1String("seismicportal.eu")))
        return QUrl(QStringLiteral("https://www.seismicportal.eu/eventdetails.html?unid=") + id);
    if (host == QLatin1String("earthquake.usgs.gov"))
        return QUrl(QStringLiteral("https://earthquake.usgs.gov/earthquakes/eventpage/") + id);
    return {};
}

DataSource dataSource(const QString &service)
{
    if (onDomain(service, QLatin1String("ingv.it")))
        return {QStringLiteral("INGV - Istituto Nazionale di Geofisica e Vulcanologia"),
                QStringLiteral("INGV"), QStringLiteral("CC BY 4.0"),
                QUrl(QStringLiteral("https://terremoti.ingv.it"))};
    if (onDomain(service, QLatin1String("seismicportal.eu")))
        return {QStringLiteral("EMSC - Centro Sismologico Euro-Mediterraneo"),
                QStringLiteral("EMSC"), QString(),
                QUrl(QStringLiteral("https://www.emsc-csem.org"))};
    if (onDomain(service, QLatin1String("usgs.gov")))
        return {QStringLiteral("USGS - U.S. Geological Survey"), QStringLiteral("USGS"),
                QStringLiteral("pubblico dominio"), QUrl(QStringLiteral("https://www.usgs.gov"))};
    const QString host = QUrl(service).host();
    return {host, host, QString(), QUrl()};
}

QString dataCredit(const QString &service)
{
    const DataSource source = dataSource(service);
    if (source.shortName.isEmpty())
        return {};
    return QStringLiteral("Eventi: ") + source.shortName +
           (source.licence.isEmpty() ? QString() : QStringLiteral(", ") + source.licence);
}

bool isPlainService(const QString &base)
{
    const QUrl url(base.trimmed());
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        return false;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return false;
    const QHostAddress address(host);
    return address.isNull() || !address.isLoopback();
}
