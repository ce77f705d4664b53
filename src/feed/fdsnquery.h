#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

class QDate;

/// Default base address of the INGV FDSN event service: over TLS, so that nobody on the way can
/// add, change or drop an event.
inline constexpr char kDefaultFdsnService[] = "https://webservices.ingv.it";

/// The address the default once was, in plain http; a stored one moves to the default.
inline constexpr char kPlainIngvService[] = "http://webservices.ingv.it";

/// Whether the service at `base` is asked in the clear (plain http) across a network, where
/// whoever is on the path may change what it says. A service on this machine's loopback
/// (127.0.0.0/8, ::1, localhost) never crosses one.
bool isPlainService(const QString &base);

/// Path and query of one refresh: the events from midnight of (today - 20 days) with magnitude
/// at least `threshold`. The threshold is sent as typed, percent-encoded so that no character
/// of it can end the value or add a parameter.
QByteArray fdsnQueryPath(const QDate &today, const QString &threshold);

/// The full query address on the service at `base` (scheme and host, optionally a port and a
/// path prefix). Returns an invalid QUrl and sets *error when `base` is not an http(s) address
/// of that form: one with a query, a fragment, or a user name or password is refused.
QUrl fdsnQueryUrl(const QString &base, const QDate &today, const QString &threshold,
                  QString *error = nullptr);

/// The page of the event `eventId` on the provider's web site, when `service` is the FDSN
/// service of INGV, EMSC or USGS; an empty address for any other.
QUrl eventPageUrl(const QString &service, const QString &eventId);

/// The provider's felt-report questionnaire ("L'hai sentito?") for the event `eventId` of the FDSN
/// `service`: for INGV's services, that of its "Hai sentito il terremoto?" service. An empty
/// address for a provider without one, for any other service, and for an EventID that is not a
/// number (ASCII digits only).
QUrl feltReportUrl(const QString &service, const QString &eventId);

/// Who the events of an FDSN service come from, and what they ask of whoever shows them.
struct DataSource
{
    QString name;      ///< "INGV - Istituto Nazionale di Geofisica e Vulcanologia"
    QString shortName; ///< "INGV", for the corner of a map
    QString licence;   ///< "CC BY 4.0"; empty when the provider names none
    QUrl site;         ///< the provider's pages about its data
};

/// The source of the events of `service`: INGV, EMSC or USGS by their hosts; any other service
/// by its host name, with no licence known.
DataSource dataSource(const QString &service);

/// The credit a map gives the events of `service`: "Eventi: INGV, CC BY 4.0".
QString dataCredit(const QString &service);
