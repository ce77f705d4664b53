#pragma once

#include "feed/event.h"

#include <QString>
#include <QStringList>
#include <QUrl>

/// The site of the on-line text-to-speech demonstration page, over TLS: whoever is on the path
/// can neither read nor change what is spoken.
inline constexpr char kSpeechSite[] = "https://www.ispeech.org";

/// The magnitude as spoken: the magnitude column trimmed, then ":" "Ml" "Mw" each replaced by
/// a space (case-sensitive: "Mw 4.1" gives "4.1", "ML 2.3" stays), trimmed again.
QString spokenMagnitude(const QString &magnitudeColumn);

/// The zone as spoken: the place name without "zona ", spaces trimmed, commas removed.
QString spokenZone(const QString &placeName);

/// "Rilevato alle <h> e <m> un evento sismico di magnitudo <magnitude> nella zona di <zone>",
/// hour and minute without leading zeros, read from a "dd/MM/yyyy hh.mm.ss" date-time column.
QString announcementSentence(const QString &dateTimeColumn, const QString &magnitude,
                             const QString &zone);

/// The sentence that announces `event`: announcementSentence() of its local time, its
/// magnitude as spoken and its zone.
QString announcementSentence(const Event &event);

/// The text message of an event: labelled fields (place, local date and time, magnitude,
/// depth, coordinates) as listed, each closed by "|".
QString messageText(const Event &event);

/// Shortens a sentence for the on-line page: past 100 characters it is cut to its first 100
/// and back to (and including) the last space among them; empty when there is none.
QString shortenForPage(const QString &sentence);

/// The sentence as the on-line page should read it: lower case, magnitude types spelled out
/// where they stand between spaces.
QString spelledForPage(const QString &sentence);

/// The address of the on-line page that speaks `text`, on `site` (scheme, host and port): the
/// page and the address it passes on both on that site. The text is percent-encoded for both
/// addresses it is nested in, so it can neither end its value nor add a parameter.
QUrl speechPageUrl(const QString &text, const QUrl &site = QUrl(QLatin1String(kSpeechSite)));

struct Notification;

/// The desktop notification of an event: summary "M 3.4 · Costa Calabra sud-occidentale",
/// body with the local date and time and the depth; critical from magnitude `criticalFrom`.
Notification eventNotification(const Event &event, double criticalFrom);

/// The ways of announcing an event, in the order they are tried.
enum class Voice
{
    Parlon5,
    Parlon4,
    Page,
    Sound
};

/// The voice menu's check marks and which speech programs are there.
struct VoiceSwitches
{
    bool sapi5 = false;          ///< "Sapi 5" checked
    bool parlon5Present = false; ///< "Parlon5.exe" in the companion folder
    bool sapi4 = false;          ///< "Sapi 4" checked
    bool parlon4Present = false; ///< "Parlon4.exe" in the companion folder
    bool onlinePage = false;     ///< "TTs on-line" checked
};

/// The first way that is switched on and available: a speech program that is checked and
/// present, else the on-line page when checked, else the sound.
Voice chooseVoice(const VoiceSwitches &switches);
