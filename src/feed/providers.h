#pragma once

#include <QList>
#include <QString>
#include <QUrl>

/// An FDSN event service the monitor knows by name, and what it knows of it.
struct Provider
{
    QString name;     ///< "INGV": how the preferences offer it and a map's corner credits it
    QString address;  ///< the base address of its FDSN event service
    QString domain;   ///< a service on this domain or below it is this provider's ("ingv.it")
    QString fullName; ///< "INGV - Istituto Nazionale di Geofisica e Vulcanologia"
    QString licence;  ///< "CC BY 4.0"; empty when the provider names none
    QUrl site;        ///< the provider's pages about its data
    /// The page of an event on the provider's web site: this address followed by its EventID.
    QString eventPage;
    /// The one host whose events have those pages; empty: every service of the provider's.
    QString eventPageHost;
    /// The provider's felt-report questionnaire for one event, with "%1" for its EventID (a
    /// number); empty when the provider has none addressed by the EventID.
    QString feltReport;
};

/// The FDSN event services offered by name, INGV first; any other is given by its address.
const QList<Provider> &knownProviders();

/// The known provider that runs `service` (its host on a provider's domain or below it, letter
/// case ignored); null for any other service.
const Provider *providerOf(const QString &service);
