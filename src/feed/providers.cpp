#include "feed/providers.h"

#include "feed/fdsnquery.h"

const QList<Provider> &knownProviders()
{
    static const QList<Provider> providers = {
        {QStringLiteral("INGV"), QString::fromLatin1(kDefaultFdsnService),
         QStringLiteral("ingv.it"),
         QStringLiteral("INGV - Istituto Nazionale di Geofisica e Vulcanologia"),
         QStringLiteral("CC BY 4.0"), QUrl(QStringLiteral("https://terremoti.ingv.it")),
         QStringLiteral("https://terremoti.ingv.it/event/"), QString()},
        {QStringLiteral("EMSC"), QStringLiteral("https://www.seismicportal.eu"),
         QStringLiteral("seismicportal.eu"),
         QStringLiteral("EMSC - Centro Sismologico Euro-Mediterraneo"), QString(),
         QUrl(QStringLiteral("https://www.emsc-csem.org")),
         QStringLiteral("https://www.seismicportal.eu/eventdetails.html?unid="), QString()},
        {QStringLiteral("USGS"), QStringLiteral("https://earthquake.usgs.gov"),
         QStringLiteral("usgs.gov"), QStringLiteral("USGS - U.S. Geological Survey"),
         QStringLiteral("pubblico dominio"), QUrl(QStringLiteral("https://www.usgs.gov")),
         QStringLiteral("https://earthquake.usgs.gov/earthquakes/eventpage/"),
         QStringLiteral("earthquake.usgs.gov")},
    };
    return providers;
}

const Provider *providerOf(const QString &service)
{
    const QString host = QUrl(service).host().toLower();
    for (const Provider &provider : knownProviders()) {
        if (host == provider.domain || host.endsWith(QLatin1Char('.') + provider.domain))
            return &provider;
    }
    return nullptr;
}
