#include "alerts/announcement.h"

#include "alerts/effects.h"

namespace {

constexpr int kPageLimit = 100;

} // namespace

QString spokenMagnitude(const QString &magnitudeColumn)
{
    QString spoken = magnitudeColumn.trimmed();
    spoken.replace(QLatin1Char(':'), QLatin1Char(' '));
    spoken.replace(QLatin1String("Ml"), QLatin1String(" "));
    spoken.replace(QLatin1String("Mw"), QLatin1String(" "));
    return spoken.trimmed();
}

QString spokenZone(const QString &placeName)
{
    QString zone = placeName;
    zone.remove(QLatin1String("zona "));
    zone = zone.trimmed();
    zone.remove(QLatin1Char(','));
    return zone.trimmed();
}

QString announcementSentence(const QString &dateTimeColumn, const QString &magnitude,
                             const QString &zone)
{
    // "dd/MM/yyyy hh.mm.ss": hour at 11, minute at 14.
    const int hour = dateTimeColumn.mid(11, 2).toInt();
    const int minute = dateTimeColumn.mid(14, 2).toInt();
    return QStringLiteral(
               "Rilevato alle %1 e %2 un evento sismico di magnitudo %3 nella zona di %4")
        .arg(hour)
        .arg(minute)
        .arg(magnitude.trimmed(), zone);
}

QString announcementSentence(const Event &event)
{
    return announcementSentence(event.localTimeText, spokenMagnitude(event.listedMagnitude()),
                                spokenZone(event.place));
}

QString messageText(const Event &event)
{
    QString date = event.localTimeText;
    date.replace(QLatin1Char(' '), QLatin1Char('-'));
    return QStringLiteral("Zona: %1|Data: %2|Ml: %3 %4|Prof: %5km|Coor: %6-%7|")
        .arg(event.place, date, event.magnitudeType, event.magnitudeText, event.depthText,
             event.latitudeText, event.longitudeText);
}

QString shortenForPage(const QString &sentence)
{
    if (sentence.size() <= kPageLimit)
        return sentence;
    const QString first = sentence.left(kPageLimit);
    return first.left(first.lastIndexOf(QLatin1Char(' ')) + 1);
}

QString spelledForPage(const QString &sentence)
{
    static const std::pair<const char *, const char *> spelled[] = {
        {" ml ", " emme elle "}, {" md ", " emme di "},   {" mwp ", " emme vu pi "},
        {" mb ", " emme bi "},   {" ms ", " emme esse "},
    };
    QString text = sentence.toLower();
    for (const auto &[find, replacement] : spelled)
        text.replace(QLatin1String(find), QLatin1String(replacement));
    return text;
}

QUrl speechPageUrl(const QString &text, const QUrl &site)
{
    const QByteArray once = QUrl::toPercentEncoding(text);
    const QByteArray twice = QUrl::toPercentEncoding(QString::fromLatin1(once));
    const QByteArray origin = site.adjusted(QUrl::RemovePath | QUrl::RemoveQuery |
                                            QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                                  .toEncoded();
    const QByteArray address =
        origin + "/html/tts-demo.php?module=p&class=generic&function=tts&link=" + origin +
        "/text.to.speech?voice=euritalianfemale%26action%3Dconvert%26speed%3D0%26text=" + twice;
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

Voice chooseVoice(const VoiceSwitches &switches)
{
    if (switches.sapi5 && switches.parlon5Present)
        return Voice::Parlon5;
    if (switches.sapi4 && switches.parlon4Present)
        return Voice::Parlon4;
    if (switches.onlinePage)
        return Voice::Page;
    return Voice::Sound;
}

Notification eventNotification(const Event &event, double criticalFrom)
{
    Notification notification;
    notification.eventId = event.id;
    notification.summary =
        QStringLiteral("M %1 \u00b7 %2").arg(event.magnitudeText.trimmed(), event.place.trimmed());
    notification.body = QStringLiteral("%1 (ora locale), profondit\u00e0 %2 km")
                            .arg(event.localTimeText, event.depthText.trimmed());
    notification.critical = event.magnitude && *event.magnitude >= criticalFrom;
    return notification;
}
