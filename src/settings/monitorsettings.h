#pragma once

#include "alerts/alertrules.h"
#include "alerts/announcement.h"

#include <QRect>
#include <QString>
#include <QStringList>

class QUrl;
class SettingsStore;

/// The keys of the monitor's settings in the order they are read: the one list of them. Each
/// reader and each control of a key is picked by a `switch` over it.
enum class SettingKey
{
    Singolo,
    Auto,
    Soglia,
    Cdow,
    AttVoc5,
    AttVoc4,
    AttSms,
    Altezza,
    Larghezza,
    X,
    Y,
    Google,
    Gt,
};
inline constexpr int kSettingKeys = static_cast<int>(SettingKey::Gt) + 1;

/// The least outer size of the main window, in twips: room for the menu bar, the column
/// header, a few rows of the list and the strip of controls. A stored size below it is refused.
inline constexpr double kLeastWidth = 6000;
inline constexpr double kLeastHeight = 2400;

/// The longest "Cdow" taken, in seconds.
inline constexpr int kLongestInterval = 3600;

/// The largest "MaxRisposta" taken, in MB.
inline constexpr double kMostReplyMegabytes = 1024;

/// The push service the real-time alerts come from unless "TempoReale" says otherwise.
inline constexpr char kDefaultPushService[] = "wss://www.seismicportal.eu/standing_order/websocket";

/// The address of the push service that `text` gives: a ws:// or wss:// address with a host
/// (spaces around it ignored). An empty QUrl when `text` is empty (the channel is off) or gives
/// no such address.
QUrl pushServiceUrl(const QString &text);

/// Whether the push service at `text` is read in the clear (ws://) across a network, where
/// whoever is on the path may invent or drop alerts. One on this machine's loopback never
/// crosses one.
bool isPlainPushService(const QString &text);

/// The values the monitor keeps between runs; each starts at its default.
struct MonitorSettings
{
    Qt::CheckState single = Qt::Unchecked;              ///< "Singolo"
    Qt::CheckState autoDisplay = Qt::Checked;           ///< "Auto"
    QString threshold = QStringLiteral("2.0");          ///< "Soglia", as typed
    QString refreshInterval = QStringLiteral("360");    ///< "Cdow", as typed
    bool sapi5 = false;                                 ///< "AttVoc5"
    bool sapi4 = false;                                 ///< "AttVoc4"
    bool messages = false;                              ///< "Attsms", written "AttSms"
    double height = 7900;                               ///< "Altezza": outer height, twips
    double width = 12000;                               ///< "Larghezza": outer width, twips
    double top = 0;                                     ///< "X": top edge, twips
    double left = 0;                                    ///< "Y": left edge, twips
    bool onlineVoice = true;                            ///< "google": "TTs on-line"
    QString mapProgram = QStringLiteral("Google Maps"); ///< "Gt"
    QString fdsnService;                                ///< "ServizioFDSN"
    /// "ServizioVoce": the site of the on-line voice, https (http only on this machine's
    /// loopback). Read, never written.
    QString speechService = QString::fromLatin1(kSpeechSite);
    bool notifications = true;    ///< "Notifiche": desktop notifications
    double criticalFrom = 4.0;    ///< "NotificheUrgenti": urgent from
    double maxReplyMegabytes = 8; ///< "MaxRisposta": largest reply, MB
    bool closeToTray = true;      ///< "ChiudiInTray": closing the window keeps the monitor on
    bool closeToTrayTold = false; ///< "AvvisoChiudiInTray": the user was told so once
    bool placeStored = false;     ///< "X" or "Y" was stored: else the window opens centred
    AlertRules rules;             ///< home, alert rules, quiet hours
    /// "TempoReale": the push service's address as stored; empty switches the channel off, and
    /// so does a text that pushServiceUrl() does not take (it is kept, and written back as it is).
    QString pushService = QString::fromLatin1(kDefaultPushService);
};

/// What reading the settings gave: the keys are read in their order up to the first one whose
/// stored text cannot be read; that key and the ones after it keep their defaults.
struct SettingsRead
{
    MonitorSettings values;
    int keysRead = 0; ///< how many keys, in order, were read (kSettingKeys when all)
    QString failure;  ///< why reading stopped: "Impostazione Altezza non valida: "abc""
    /// Preferences whose stored text could not be read; each keeps its default.
    QStringList badValues;
    /// A note of what reading changed on its own: the old plain-http INGV address moved to
    /// https. Empty when nothing was.
    QString moved;

    bool hasRead(SettingKey key) const { return static_cast<int>(key) < keysRead; }
};

/// Reads the settings from `store`: the FDSN service and the preferences (notifications, home,
/// alert rules, quiet hours) always, each one that cannot be read keeping its default and named
/// in `badValues`; the others in their order. A height or width below the window's least size
/// keeps its default and is named in `badValues`.
SettingsRead readMonitorSettings(const SettingsStore &store);

/// Where the window stands when it closes, in pixels.
struct WindowPlace
{
    QRect outer;        ///< the window with its frame
    bool normal = true; ///< neither minimised, maximised nor full screen
};

/// Writes `values` into `store`. The window's size and place are written only for a normal
/// window of at least the least size that stands away from the top and left edges; a size or place
/// that still gives the pixels it gave when it was read (`asRead`) is written back exactly as read,
/// and the held width as `heldWidth`, so that an unchanged window does not drift by the rounding to
/// pixels.
void writeMonitorSettings(SettingsStore &store, const MonitorSettings &values,
                          const WindowPlace &place, const SettingsRead &asRead, double heldWidth);

/// "Impostazione CasaLat non valida: "abc", usato il valore predefinito" for each bad value
/// ("..., avvisi in tempo reale spenti" for "TempoReale").
QString badValuesText(const QStringList &badValues);

/// Reads the home place, the alert rules and the quiet hours; adds to `badValues` the keys
/// whose stored text could not be read (they keep their defaults).
AlertRules readAlertRules(const SettingsStore &store, QStringList *badValues);

/// Writes the home place, the alert rules and the quiet hours; an empty key stands for "none".
void writeAlertRules(SettingsStore &store, const AlertRules &rules);

/// A decimal number as the preferences write it: with a dot, no group separators.
QString preferenceNumber(double value);
