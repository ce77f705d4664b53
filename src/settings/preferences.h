#pragma once

#include "alerts/alertrules.h"
#include "settings/monitorsettings.h"

#include <QString>
#include <QStringList>

#include <variant>

/// What the preferences dialog edits.
struct Preferences
{
    QString service; ///< the FDSN service's address ("ServizioFDSN")
    AlertRules rules;
    bool notifications = true; ///< "Notifiche": desktop notifications of new events
    double criticalFrom = 4.0; ///< "NotificheUrgenti": notifications urgent from magnitude
    bool closeToTray = true;   ///< "ChiudiInTray": closing the window keeps the monitor on
    bool startAtLogin = false; ///< whether the desktop starts the monitor at login
    /// "TempoReale": the push service of the real-time alerts; empty when they are off.
    QString pushService = QString::fromLatin1(kDefaultPushService);
};

/// The preferences as typed in the dialog, each field as text.
struct PreferenceTexts
{
    QString service;
    QString homeName;
    QString homeLatitude;
    QString homeLongitude;
    QString minMagnitude;
    QString radiusKm;
    QString quietFrom;
    QString quietTo;
    QString alwaysSoundFrom;
    QString criticalFrom;
    bool pushOn = false; ///< the real-time alerts' check box
    QString pushService; ///< their address, taken only while the box is checked
};

/// The preferences the texts give, or why they cannot be taken (a message for the user, in
/// Italian, naming the field). Empty fields mean "none" (or the default for the quiet hours'
/// strong-event threshold and for the urgent notifications); a home name alone is looked up
/// among the provincial capitals. The real-time alerts take their address when their box is
/// checked (it must then be a ws:// or wss:// address) and are off, the address empty, when it
/// is not. The switches (notifications, closing, start at login) are not texts and keep their
/// defaults.
std::variant<Preferences, QString> preferencesFromTexts(const PreferenceTexts &texts);

/// The texts that show `preferences` in the dialog.
PreferenceTexts textsOf(const Preferences &preferences);

/// The preferences `settings` hold, with the FDSN service in use and whether the desktop starts
/// the monitor at login.
Preferences preferencesOf(const MonitorSettings &settings, const QString &service,
                          bool startAtLogin);

/// Takes the preferences into `settings` (all but the service and the start at login, which are
/// not kept there).
void takePreferences(MonitorSettings &settings, const Preferences &preferences);
