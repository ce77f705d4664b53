#include "feed/providers.h"

#include "feed/fdsnquery.h"

namespace {

// The questionnaire of INGV's "Hai sentito il terremoto?" service for one event, by its EventID.
// The service's public pages (https://www.hsit.it, https://hsit.it/explain.html,
// https://hsit.it/faq.html) tell of its on-line questionnaires but document no per-event address:
// this one is unconfirmed by them, and this is the one place to change it. The public
// documentation of EMSC's and USGS's felt reports gives no per-event address either, so those
// providers have none here.
constexpr char kIngvFeltReport[] =
    "https://www.hsit.it/xml-server.php?item=quest&action=compile&event_id=%1&output=int";

} // namespace

const QList<Provider> &knownProviders()
{
    static const QList<Provider> providers = {
        {QStringLiteral("INGV"), QString::fromLatin1(kDefaultFdsnService),
         QStringLiteral("ingv.it"),
         QStringLiteral("INGV - Istituto Nazionale di Geofisica e Vulcanologia"),
         QStringLiteral("CC BY 4.0"), QUrl(QStringLiteral("https://terremoti.ingv.it")),
         QStringLiteral("https://terremoti.ingv.it/event/"), QString(),
         QString::fromLatin1(kIngvFeltReport)},
        {QStringLiteral("EMSC"), QStringLiteral("https://www.seismicportal.eu"),
         QStringLiteral("seismicportal.eu"),
         QStringLiteral("EMSC - Centro Sismologico Euro-Mediterraneo"), QString(),
         QUrl(QStringLiteral("https://www.emsc-csem.org")),
         QStringLiteral("https://www.seismicportal.eu/eventdetails.html?unid="), QString(),
         QString()},
        {QStringLiteral("USGS"), QStringLiteral("https://earthquake.usgs.gov"),
         QStringLiteral("usgs.gov"), QStringLiteral("USGS - U.S. Geological Survey"),
         QStringLiteral("pubblico dominio"), QUrl(QStringLiteral("https://www.usgs.gov")),
         QStringLiteral("https://earthquake.usgs.gov/earthquakes/eventpage/"),
         QStringLiteral("earthquake.usgs.gov"), QString()},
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
