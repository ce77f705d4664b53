#include "feed/fdsnquery.h"

#include "feed/providers.h"

#include <QDate>
#include <QHostAddress>

#include <algorithm>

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

QUrl eventPageUrl(const QString &service, const QString &eventId)
{
    const Provider *provider = providerOf(service);
    if (eventId.isEmpty() || !provider)
        return {};
    if (!provider->eventPageHost.isEmpty() &&
        QUrl(service).host().toLower() != provider->eventPageHost)
        return {};
    return QUrl(provider->eventPage + QString::fromLatin1(QUrl::toPercentEncoding(eventId)));
}

QUrl feltReportUrl(const QString &service, const QString &eventId)
{
    const Provider *provider = providerOf(service);
    if (!provider || provider->feltReport.isEmpty() || eventId.isEmpty())
        return {};
    // Only ASCII digits: the questionnaire knows events by number, and nothing else of an id
    // then reaches its address.
    const bool number = std::all_of(eventId.cbegin(), eventId.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    if (!number)
        return {};
    return QUrl(provider->feltReport.arg(eventId), QUrl::StrictMode);
}

DataSource dataSource(const QString &service)
{
    if (const Provider *provider = providerOf(service))
        return {provider->fullName, provider->name, provider->licence, provider->site};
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
