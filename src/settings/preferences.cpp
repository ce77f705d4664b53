#include "settings/preferences.h"

#include "feed/fdsnquery.h"
#include "settings/homeplaces.h"
#include "settings/monitorsettings.h"
#include "settings/settingvalues.h"

#include <QDate>
#include <QTime>
#include <QUrl>

std::variant<Preferences, QString> preferencesFromTexts(const PreferenceTexts &t)
{
    Preferences p;
    // The rule every refresh asks the address with: what it would refuse is not taken, and a
    // password is never stored.
    if (!fdsnQueryUrl(t.service, QDate(2000, 1, 1), QStringLiteral("2.0")).isValid())
        return QStringLiteral("Indirizzo del servizio FDSN non valido: serve un indirizzo http o "
                              "https senza parametri, nome utente o password, per esempio "
                              "https://webservices.ingv.it");
    p.service = t.service.trimmed();

    const QString name = t.homeName.trimmed();
    if (!t.homeLatitude.trimmed().isEmpty() || !t.homeLongitude.trimmed().isEmpty()) {
        const std::optional<double> lat = degreesFromText(t.homeLatitude, true);
        const std::optional<double> lon = degreesFromText(t.homeLongitude, false);
        if (!lat)
            return QStringLiteral("Latitudine di casa non valida: gradi decimali con il punto, "
                                  "da -90 a 90");
        if (!lon)
            return QStringLiteral("Longitudine di casa non valida: gradi decimali con il punto, "
                                  "da -180 a 180");
        p.rules.home = NamedPlace{name, {*lat, *lon}};
    } else if (!name.isEmpty()) {
        const std::optional<NamedPlace> capital = capitalNamed(name);
        if (!capital)
            return QStringLiteral("Casa: \"%1\" non è un capoluogo dell'elenco; scrivere "
                                  "latitudine e longitudine")
                .arg(name);
        p.rules.home = *capital;
    }

    const auto number = [](const QString &text, double least, double most,
                           std::optional<double> &out) {
        if (text.trimmed().isEmpty())
            return true;
        const std::optional<double> n = decimalFromText(text);
        if (!n || *n < least || *n > most)
            return false;
        out = n;
        return true;
    };
    if (!number(t.minMagnitude, 0, 10, p.rules.minMagnitude))
        return QStringLiteral("Magnitudo minima non valida: un numero da 0 a 10, o vuoto");
    if (!number(t.radiusKm, 0.1, 20000, p.rules.radiusKm))
        return QStringLiteral("Raggio non valido: chilometri, un numero positivo, o vuoto");
    if (p.rules.radiusKm && !p.rules.home)
        return QStringLiteral("Il raggio vale intorno a casa: indicare anche la casa");

    const auto time = [](const QString &text, std::optional<QTime> &out) {
        if (text.trimmed().isEmpty())
            return true;
        const QTime parsed = QTime::fromString(text.trimmed(), QStringLiteral("HH:mm"));
        if (!parsed.isValid())
            return false;
        out = parsed;
        return true;
    };
    if (!time(t.quietFrom, p.rules.quietFrom) || !time(t.quietTo, p.rules.quietTo))
        return QStringLiteral("Ore di silenzio non valide: scrivere le ore come 23:00");
    if (p.rules.quietFrom.has_value() != p.rules.quietTo.has_value())
        return QStringLiteral("Ore di silenzio: indicare l'inizio e la fine, o nessuna delle due");
    std::optional<double> strong;
    if (!number(t.alwaysSoundFrom, 0, 10, strong))
        return QStringLiteral("Soglia del silenzio non valida: un numero da 0 a 10");
    p.rules.alwaysSoundFrom = strong.value_or(AlertRules().alwaysSoundFrom);
    std::optional<double> urgent;
    if (!number(t.criticalFrom, 0, 10, urgent))
        return QStringLiteral("Magnitudo delle notifiche urgenti non valida: un numero da 0 a 10");
    p.criticalFrom = urgent.value_or(Preferences().criticalFrom);

    p.pushService.clear();
    if (t.pushOn) {
        if (t.pushService.trimmed().isEmpty())
            return QStringLiteral("Avvisi in tempo reale: scrivere l'indirizzo del servizio, o "
                                  "togliere la spunta");
        if (pushServiceUrl(t.pushService).isEmpty())
            return QStringLiteral("Indirizzo degli avvisi in tempo reale non valido: serve un "
                                  "indirizzo ws:// o wss://, per esempio %1")
                .arg(QLatin1String(kDefaultPushService));
        p.pushService = t.pushService.trimmed();
    }
    return p;
}

namespace {

// A magnitude as it is written: with its tenths, "4.0", and more digits only when it has them.
QString magnitudeText(double magnitude)
{
    const QString tenths = QString::number(magnitude, 'f', 1);
    return tenths.toDouble() == magnitude ? tenths : preferenceNumber(magnitude);
}

} // namespace

PreferenceTexts textsOf(const Preferences &p)
{
    PreferenceTexts t;
    t.service = p.service;
    if (p.rules.home) {
        t.homeName = p.rules.home->name;
        t.homeLatitude = QString::number(p.rules.home->point.latitude, 'f', 4);
        t.homeLongitude = QString::number(p.rules.home->point.longitude, 'f', 4);
    }
    if (p.rules.minMagnitude)
        t.minMagnitude = magnitudeText(*p.rules.minMagnitude);
    if (p.rules.radiusKm)
        t.radiusKm = preferenceNumber(*p.rules.radiusKm);
    if (p.rules.quietFrom)
        t.quietFrom = p.rules.quietFrom->toString(QStringLiteral("HH:mm"));
    if (p.rules.quietTo)
        t.quietTo = p.rules.quietTo->toString(QStringLiteral("HH:mm"));
    t.alwaysSoundFrom = magnitudeText(p.rules.alwaysSoundFrom);
    t.criticalFrom = magnitudeText(p.criticalFrom);
    t.pushOn = !p.pushService.isEmpty();
    t.pushService = p.pushService;
    return t;
}

Preferences preferencesOf(const MonitorSettings &settings, const QString &service,
                          bool startAtLogin)
{
    Preferences shown;
    shown.service = service;
    shown.rules = settings.rules;
    shown.notifications = settings.notifications;
    shown.criticalFrom = settings.criticalFrom;
    shown.closeToTray = settings.closeToTray;
    shown.startAtLogin = startAtLogin;
    shown.pushService = settings.pushService;
    return shown;
}

void takePreferences(MonitorSettings &settings, const Preferences &preferences)
{
    settings.rules = preferences.rules;
    settings.notifications = preferences.notifications;
    settings.criticalFrom = preferences.criticalFrom;
    settings.closeToTray = preferences.closeToTray;
    settings.pushService = preferences.pushService;
}
