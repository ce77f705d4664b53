#pragma once

#include "alerts/announcement.h"
#include "alerts/effects.h"
#include "alerts/neweventplanner.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

/// Makes the alerts happen: announcements, text messages, the companion programs' settings,
/// help and web links. It owns the outside effects and knows where the companion programs
/// (`UtilityFolder`) and the program's own files (Aiuto.txt, sisma.wav) are.
///
/// The on-line voice speaks through a speech page on the speech site. When it has failed twice in
/// a run, a speech program of the companion folder ("Parlon5.exe", else "Parlon4.exe", both the
/// local espeak-ng voice) speaks the announcements meant for it for the rest of the run; without
/// one the alarm goes on standing in for each.
///
/// A failure the user must hear of is reported through `failure`, with the text for the
/// status caption. A way of making an alert heard or sent that fails (a speech program, the
/// on-line voice, the alarm sound, the text message program) is reported through
/// `alertFailure` instead: it fails again at every event, and the event matters more.
class AlertDispatcher : public QObject
{
    Q_OBJECT
public:
    explicit AlertDispatcher(AlertEffects effects, QObject *parent = nullptr);
    ~AlertDispatcher() override;

    /// `UtilityFolder`: the folder of the companion programs, ending with "/".
    QString utilityFolder() const { return UtilityFolder; }
    void setUtilityFolder(const QString &folder) { UtilityFolder = folder; }

    /// The folder of the files beside the program (Aiuto.txt, sisma.wav).
    QString programFolder() const { return m_programFolder; }
    void setProgramFolder(const QString &folder) { m_programFolder = folder; }

    /// The site of the on-line voice's speech page (scheme, host and port): kSpeechSite unless
    /// set.
    QUrl speechSite() const { return m_speechSite; }
    void setSpeechSite(const QUrl &site) { m_speechSite = site; }

    /// The FDSN service the events come from. An event's notification offers its felt-report
    /// questionnaire ("L'hai sentito?") when the service's provider has one for it
    /// (feltReportUrl).
    QString service() const { return m_service; }
    void setService(const QString &service) { m_service = service; }

    /// True when the companion folder holds a program named exactly `fileName`.
    bool isPresent(const QString &fileName) const;

    /// The voice switches with the presence of the speech programs filled in.
    VoiceSwitches voiceSwitches(bool sapi5, bool sapi4, bool onlinePage) const;

    /// `Announce`: makes `text` heard in the way `voice` names (the on-line page, once it has
    /// failed twice, by the local voice). Returns the text as it now stands: shortened and
    /// spelled out when it went to the on-line page, else unchanged.
    QString Announce(const QString &text, Voice voice);

    /// Makes several sentences heard, one after the other: a speech program is started for
    /// each, the on-line page speaks each in turn, the alert sound plays once. Returns the
    /// last sentence as `Announce` leaves it.
    QString announceAll(const QStringList &sentences, Voice voice);

    /// Carries out what `plan` has to be heard and sent: its sentences spoken in its voice, its
    /// text messages sent, its notifications shown. Returns the announcement as `announceAll`
    /// leaves it when the plan had something to say, else nothing.
    std::optional<QString> carryOut(const NewEventPlan &plan);

    /// Sends `text` as a text message through "Textel.exe"; a failure is an alert failure.
    void sendMessage(const QString &text);

    /// Shows notifications on the desktop, those of an event with its questionnaire offering it.
    void notify(const QList<Notification> &notifications);
    /// Closes the notifications of `eventId` still shown.
    void closeNotifications(const QString &eventId);

    /// Opens the settings of a companion program ("Configura").
    void configure(const QString &program);

    /// Opens the help text, the encyclopedia page on seismology, the maker's page.
    void openHelp();
    void openEncyclopedia();
    void openMakerSite(const QString &makerDomain, const QString &version);

    /// Hands a file or an address to the desktop.
    void open(const QUrl &url);

signals:
    /// Something the user expects did not happen; `text` says what, for the status caption.
    void failure(const QString &text);
    /// The desktop has no program to show the help file `path` with.
    void helpNotOpened(const QString &path);
    /// An alert could not be made as chosen; `reason` says what happened and what was done
    /// instead ("allarme non riprodotto: nessun dispositivo audio; segnale acustico"), in the
    /// same words each time the same thing fails, with no time. It may come while the alert is
    /// being made or later.
    void alertFailure(const QString &reason);
    /// No notification service could show `notification`.
    void notificationUndelivered(const Notification &notification);
    /// The user chose `action` ("mappa", "dettagli", "sentito") in the notification of `eventId`.
    void notificationAction(const QString &eventId, const QString &action);

private:
    void TTs(QString &avviso);
    QString AltSound();
    void soundAlarm();
    void onSoundFailed(const QString &reason);
    bool startCompanion(const QString &fileName, const QString &argument);
    void startAlertCompanion(const QString &fileName, const QString &argument);
    void onSpeechPageFailed();
    QString localVoice() const;
    void noteLocalVoice();
    void onOpenFailed(const QUrl &url);
    QString helpFile() const;

    AlertEffects m_effects;
    QString *m_soundFailureAtOnce = nullptr; // where a failure of the sound being started goes
    QString UtilityFolder;
    QString m_programFolder;
    QUrl m_speechSite;
    QString m_service;
    int m_speechPageFailures = 0; // in this run
    bool m_localVoiceNoted = false;
};
