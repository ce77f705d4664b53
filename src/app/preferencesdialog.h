#pragma once

#include "settings/preferences.h"

#include <QDialog>

class FdsnClient;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct FdsnReply;

/// "Preferenze": home, the alert rules and notifications, the quiet hours, the FDSN service and
/// the real-time alerts, and what closing the window and logging in do, in groups. An empty field
/// shows a hint of what leaving it empty means. A value that cannot be taken is refused with a
/// message in the dialog, which then stays open. "Prova" asks the service typed for the events of
/// today's query and says how many came.
class PreferencesDialog : public QDialog
{
    Q_OBJECT
public:
    /// A dialog showing `current`; "Prova" asks with the list's `threshold`.
    PreferencesDialog(const Preferences &current, const QString &threshold,
                      QWidget *parent = nullptr);
    ~PreferencesDialog() override;

    /// The preferences taken when the dialog was accepted.
    const Preferences &preferences() const { return m_taken; }

    void accept() override;

private:
    void onProviderPicked(int index);
    void onHomePicked(const QString &name);
    void tryService();
    void onTried(const FdsnReply &reply);
    void showTried(const QString &text);
    void onPushToggled(bool on);
    void showPushNotes();
    PreferenceTexts texts() const;

    QString m_threshold;
    Preferences m_taken;
    FdsnClient *m_client;
    QComboBox *m_provider;
    QLineEdit *m_address;
    QPushButton *m_try;
    QLabel *m_tryResult;
    QLabel *m_plainWarning;
    QCheckBox *m_pushOn;
    QLineEdit *m_pushAddress;
    QLabel *m_pushPlainWarning;
    QLabel *m_pushAbout;
    QComboBox *m_homeName;
    QLineEdit *m_homeLatitude;
    QLineEdit *m_homeLongitude;
    QLineEdit *m_minMagnitude;
    QLineEdit *m_radius;
    QLineEdit *m_quietFrom;
    QLineEdit *m_quietTo;
    QLineEdit *m_alwaysSound;
    QCheckBox *m_notifications;
    QLineEdit *m_criticalFrom;
    QComboBox *m_onClose;
    QCheckBox *m_startAtLogin;
    QLabel *m_error;
};
