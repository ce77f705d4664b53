#include "settings/monitorsettings.h"

#include "feed/fdsnquery.h"
#include "settings/homeplaces.h"
#include "settings/settingsstore.h"
#include "settings/settingvalues.h"
#include "settings/twips.h"

#include <QList>
#include <QTime>
#include <QUrl>

#include <cmath>
#include <optional>

namespace {

// Stored check box values: 0 unchecked, 1 checked, 2 grey.
const QList<Qt::CheckState> kCheckStates = {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked};

QString unreadable(const QString &key, const QString &value)
{
    return QStringLiteral("Impostazione %1 non valida: \"%2\"").arg(key, value);
}

// The twips to store for `pixels`: a value known to give these pixels goes back as it is.
QString twipsToStore(int pixels, std::optional<double> read, std::optional<double> held)
{
    for (const std::optional<double> known : {read, held}) {
        if (known && qRound(*known / kTwipsPerPixel) == pixels)
            return twipsText(*known);
    }
    return twipsText(pixels * kTwipsPerPixel);
}

// A countdown interval the monitor can count with: a whole number of seconds, from one second
// to an hour. A longer one would leave the list unrefreshed for hours with no word of it.
bool isCountableInterval(const QString &text)
{
    bool ok = false;
    const double seconds = text.trimmed().toDouble(&ok);
    return ok && seconds >= 1 && seconds <= kLongestInterval && std::floor(seconds) == seconds;
}

// A site the on-line voice may load its page from: a bare https address, or http on this
// machine's loopback (a site across a network in the clear would decide what is heard).
bool isSpeechSite(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() ||
        url.hasFragment() || (!url.path().isEmpty() && url.path() != QLatin1String("/")))
        return false;
    return scheme == QLatin1String("https") ||
           (scheme == QLatin1String("http") && !isPlainService(text));
}

} // namespace

SettingsRead readMonitorSettings(const SettingsStore &store)
{
    SettingsRead read;
    MonitorSettings &v = read.values;
    v.fdsnService = store.read(QStringLiteral("ServizioFDSN"), QLatin1String(kDefaultFdsnService));
    // The address that was the default, stored by an earlier version, moves to the encrypted one
    // (once: the new one is written back at close). Any other http address is the user's.
    if (v.fdsnService == QLatin1String(kPlainIngvService)) {
        v.fdsnService = QString::fromLatin1(kDefaultFdsnService);
        read.moved = QStringLiteral("Servizio FDSN passato a %1: i dati arrivano cifrati")
                         .arg(v.fdsnService);
    }
    const QString speech = store.read(QStringLiteral("ServizioVoce"), QString()).trimmed();
    if (isSpeechSite(speech))
        v.speechService = speech;
    else if (!speech.isEmpty())
        read.badValues << QStringLiteral("ServizioVoce=") + speech;
    // A switch that is absent keeps its default; one that cannot be read too, and is named.
    const auto flag = [&](const char *key, bool &out) {
        const QString text = store.read(QLatin1String(key), QString());
        if (const std::optional<bool> on = truthFromText(text))
            out = *on;
        else if (!text.isEmpty())
            read.badValues << QLatin1String(key) + QLatin1Char('=') + text;
    };
    flag("Notifiche", v.notifications);
    const QString critical = store.read(QStringLiteral("NotificheUrgenti"), QString());
    if (const std::optional<double> from = decimalFromText(critical))
        v.criticalFrom = *from;
    else if (!critical.isEmpty())
        read.badValues << QStringLiteral("NotificheUrgenti=") + critical;
    const QString maxReply = store.read(QStringLiteral("MaxRisposta"), QString()).trimmed();
    const std::optional<double> megabytes = decimalFromText(maxReply);
    if (megabytes && *megabytes > 0 && *megabytes <= kMostReplyMegabytes)
        v.maxReplyMegabytes = *megabytes;
    else if (!maxReply.isEmpty())
        read.badValues << QStringLiteral("MaxRisposta=") + maxReply;
    v.rules = readAlertRules(store, &read.badValues);
    // Empty is off and stays so; anything else that is no push address is named, and leaves the
    // channel off rather than sending the user to the default.
    v.pushService = store.read(QStringLiteral("TempoReale"), v.pushService);
    if (!v.pushService.trimmed().isEmpty() && pushServiceUrl(v.pushService).isEmpty())
        read.badValues << QStringLiteral("TempoReale=") + v.pushService;
    flag("ChiudiInTray", v.closeToTray);
    flag("AvvisoChiudiInTray", v.closeToTrayTold);
    v.placeStored = !store.read(QStringLiteral("X"), QString()).isEmpty() ||
                    !store.read(QStringLiteral("Y"), QString()).isEmpty();

    // Each reader takes one key and answers why it could not, or nothing.
    const auto checkBox = [&store](const QString &key, const QString &fallback,
                                   Qt::CheckState &out) -> QString {
        const QString text = store.read(key, fallback);
        const std::optional<int> value = checkValueFromText(text);
        if (!value)
            return unreadable(key, text);
        out = kCheckStates[*value];
        return {};
    };
    const auto truth = [&store](const QString &key, const QString &fallback, bool &out) -> QString {
        const QString text = store.read(key, fallback);
        const std::optional<bool> value = truthFromText(text);
        if (!value)
            return unreadable(key, text);
        out = *value;
        return {};
    };
    const auto twips = [&store](const QString &key, const QString &fallback,
                                double &out) -> QString {
        const QString text = store.read(key, fallback);
        const std::optional<double> value = twipsFromText(text);
        if (!value)
            return unreadable(key, text);
        out = *value;
        return {};
    };
    // A size below the window's least is no size it can show: reported once and replaced.
    const auto size = [&store, &read](const QString &key, const QString &fallback, double least,
                                      double &out) -> QString {
        const QString text = store.read(key, fallback);
        const std::optional<double> value = twipsFromText(text);
        if (!value)
            return unreadable(key, text);
        if (*value < least)
            read.badValues << key + QLatin1Char('=') + text;
        else
            out = *value;
        return {};
    };
    const auto text = [&store](const QString &key, const QString &fallback,
                               QString &out) -> QString {
        out = store.read(key, fallback);
        return {};
    };

    // One key: why its stored text could not be read, or nothing. No default: a key added to
    // SettingKey without its reader here is a compiler warning.
    const auto readKey = [&](SettingKey key) -> QString {
        switch (key) {
        case SettingKey::Singolo:
            return checkBox(QStringLiteral("Singolo"), QStringLiteral("0"), v.single);
        case SettingKey::Auto:
            return checkBox(QStringLiteral("Auto"), QStringLiteral("1"), v.autoDisplay);
        case SettingKey::Soglia:
            return text(QStringLiteral("Soglia"), QStringLiteral("2.0"), v.threshold);
        case SettingKey::Cdow: {
            // An interval the countdown cannot count with is reported once and replaced.
            const QString interval = store.read(QStringLiteral("Cdow"), v.refreshInterval);
            if (isCountableInterval(interval))
                v.refreshInterval = interval;
            else
                read.badValues << QStringLiteral("Cdow=") + interval;
            return QString();
        }
        case SettingKey::AttVoc5:
            return truth(QStringLiteral("AttVoc5"), QStringLiteral("False"), v.sapi5);
        case SettingKey::AttVoc4:
            return truth(QStringLiteral("AttVoc4"), QStringLiteral("False"), v.sapi4);
        case SettingKey::AttSms:
            return truth(QStringLiteral("Attsms"), QStringLiteral("False"), v.messages);
        case SettingKey::Altezza:
            return size(QStringLiteral("Altezza"), QStringLiteral("7900"), kLeastHeight, v.height);
        case SettingKey::Larghezza:
            return size(QStringLiteral("Larghezza"), QStringLiteral("12000"), kLeastWidth, v.width);
        case SettingKey::X:
            return twips(QStringLiteral("X"), QStringLiteral("0"), v.top);
        case SettingKey::Y:
            return twips(QStringLiteral("Y"), QStringLiteral("0"), v.left);
        case SettingKey::Google:
            return truth(QStringLiteral("google"), QStringLiteral("True"), v.onlineVoice);
        case SettingKey::Gt:
            return text(QStringLiteral("Gt"), QStringLiteral("Google Maps"), v.mapProgram);
        }
        return QString();
    };
    for (int key = 0; key < kSettingKeys; ++key) {
        // A value that cannot be read leaves the default in place.
        const MonitorSettings before = v;
        read.failure = readKey(static_cast<SettingKey>(key));
        if (!read.failure.isEmpty()) {
            v = before;
            break;
        }
        ++read.keysRead;
    }
    return read;
}

void writeMonitorSettings(SettingsStore &store, const MonitorSettings &values,
                          const WindowPlace &place, const SettingsRead &asRead, double heldWidth)
{
    store.write(QStringLiteral("Singolo"), QString::number(kCheckStates.indexOf(values.single)));
    store.write(QStringLiteral("Auto"), QString::number(kCheckStates.indexOf(values.autoDisplay)));
    store.write(QStringLiteral("Soglia"), values.threshold);
    store.write(QStringLiteral("Cdow"), values.refreshInterval);
    store.write(QStringLiteral("AttVoc5"), truthText(values.sapi5));
    store.write(QStringLiteral("AttVoc4"), truthText(values.sapi4));
    store.write(QStringLiteral("AttSms"), truthText(values.messages));
    store.write(QStringLiteral("google"), truthText(values.onlineVoice));
    store.write(QStringLiteral("Gt"), values.mapProgram);

    // A minimised or maximised window, one touching the top or left edge of the screen (or
    // beyond it), or one smaller than the window can be (a window not yet or no longer framed)
    // keeps the place stored by an earlier run.
    const QSize least(qRound(kLeastWidth / kTwipsPerPixel), qRound(kLeastHeight / kTwipsPerPixel));
    if (place.normal && place.outer.top() > 0 && place.outer.left() > 0 &&
        place.outer.width() >= least.width() && place.outer.height() >= least.height()) {
        const auto asReadOf = [&asRead](SettingKey key, double value) -> std::optional<double> {
            return asRead.hasRead(key) ? std::optional<double>(value) : std::nullopt;
        };
        const MonitorSettings &r = asRead.values;
        store.write(QStringLiteral("Altezza"),
                    twipsToStore(place.outer.height(), asReadOf(SettingKey::Altezza, r.height),
                                 std::nullopt));
        store.write(
            QStringLiteral("Larghezza"),
            twipsToStore(place.outer.width(), asReadOf(SettingKey::Larghezza, r.width), heldWidth));
        store.write(QStringLiteral("X"),
                    twipsToStore(place.outer.top(), asReadOf(SettingKey::X, r.top), std::nullopt));
        store.write(
            QStringLiteral("Y"),
            twipsToStore(place.outer.left(), asReadOf(SettingKey::Y, r.left), std::nullopt));
    }
    store.write(QStringLiteral("ServizioFDSN"), values.fdsnService);
    store.write(QStringLiteral("Notifiche"), truthText(values.notifications));
    store.write(QStringLiteral("NotificheUrgenti"), preferenceNumber(values.criticalFrom));
    store.write(QStringLiteral("MaxRisposta"), preferenceNumber(values.maxReplyMegabytes));
    store.write(QStringLiteral("TempoReale"), values.pushService);
    store.write(QStringLiteral("ChiudiInTray"), truthText(values.closeToTray));
    store.write(QStringLiteral("AvvisoChiudiInTray"), truthText(values.closeToTrayTold));
    writeAlertRules(store, values.rules);
    store.sync();
}

QUrl pushServiceUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("ws") && scheme != QLatin1String("wss")))
        return QUrl();
    return url;
}

bool isPlainPushService(const QString &text)
{
    QUrl url = pushServiceUrl(text);
    if (url.scheme() != QLatin1String("ws"))
        return false;
    // The same host read over http would cross the same network in the clear: one rule for both.
    url.setScheme(QStringLiteral("http"));
    return isPlainService(url.toString());
}

QString preferenceNumber(double value)
{
    return QString::number(value, 'g', 10);
}

QString badValuesText(const QStringList &badValues)
{
    QStringList texts;
    for (const QString &bad : badValues) {
        const qsizetype at = bad.indexOf(QLatin1Char('='));
        const QString key = bad.left(at);
        // A push address that cannot be read switches the channel off rather than going to
        // the default: the user meant another one.
        const QString outcome = key == QLatin1String("TempoReale")
                                    ? QStringLiteral("avvisi in tempo reale spenti")
                                    : QStringLiteral("usato il valore predefinito");
        texts << QStringLiteral("Impostazione %1 non valida: \"%2\", %3")
                     .arg(key, bad.mid(at + 1), outcome);
    }
    return texts.join(QStringLiteral("; "));
}

AlertRules readAlertRules(const SettingsStore &store, QStringList *badValues)
{
    AlertRules rules;
    const auto text = [&store](const char *key) {
        return store.read(QLatin1String(key), QString()).trimmed();
    };
    const auto bad = [badValues](const char *key, const QString &value) {
        *badValues << QLatin1String(key) + QLatin1Char('=') + value;
    };
    // A number within a range; an empty text is no value, any other unreadable one is bad.
    const auto number = [&](const char *key, double least, double most) -> std::optional<double> {
        const QString value = text(key);
        if (value.isEmpty())
            return std::nullopt;
        const std::optional<double> n = decimalFromText(value);
        if (!n || *n < least || *n > most) {
            bad(key, value);
            return std::nullopt;
        }
        return n;
    };
    const auto time = [&](const char *key) -> std::optional<QTime> {
        const QString value = text(key);
        if (value.isEmpty())
            return std::nullopt;
        const QTime t = QTime::fromString(value, QStringLiteral("HH:mm"));
        if (!t.isValid()) {
            bad(key, value);
            return std::nullopt;
        }
        return t;
    };

    const QString name = text("CasaNome");
    const QString latText = text("CasaLat");
    const QString lonText = text("CasaLon");
    if (!latText.isEmpty() || !lonText.isEmpty()) {
        const std::optional<double> lat = degreesFromText(latText, true);
        const std::optional<double> lon = degreesFromText(lonText, false);
        if (!lat)
            bad("CasaLat", latText);
        if (!lon)
            bad("CasaLon", lonText);
        if (lat && lon)
            rules.home = NamedPlace{name, {*lat, *lon}};
    } else if (!name.isEmpty()) {
        if (const std::optional<NamedPlace> capital = capitalNamed(name))
            rules.home = *capital;
        else
            bad("CasaNome", name);
    }
    rules.minMagnitude = number("AvvisoMagnitudo", 0, 10);
    rules.radiusKm = number("AvvisoRaggioKm", 0.1, 20000);
    rules.quietFrom = time("SilenzioDa");
    rules.quietTo = time("SilenzioA");
    rules.alwaysSoundFrom = number("SilenzioSoglia", 0, 10).value_or(rules.alwaysSoundFrom);
    return rules;
}

void writeAlertRules(SettingsStore &store, const AlertRules &rules)
{
    const auto number = [](std::optional<double> value) {
        return value ? preferenceNumber(*value) : QString();
    };
    const auto time = [](std::optional<QTime> value) {
        return value ? value->toString(QStringLiteral("HH:mm")) : QString();
    };
    store.write(QStringLiteral("CasaNome"), rules.home ? rules.home->name : QString());
    store.write(QStringLiteral("CasaLat"),
                rules.home ? QString::number(rules.home->point.latitude, 'f', 4) : QString());
    store.write(QStringLiteral("CasaLon"),
                rules.home ? QString::number(rules.home->point.longitude, 'f', 4) : QString());
    store.write(QStringLiteral("AvvisoMagnitudo"), number(rules.minMagnitude));
    store.write(QStringLiteral("AvvisoRaggioKm"), number(rules.radiusKm));
    store.write(QStringLiteral("SilenzioDa"), time(rules.quietFrom));
    store.write(QStringLiteral("SilenzioA"), time(rules.quietTo));
    store.write(QStringLiteral("SilenzioSoglia"), preferenceNumber(rules.alwaysSoundFrom));
}
