#include "alerts/alertdispatcher.h"

#include "alerts/companions.h"
#include "feed/fdsnquery.h"

#include <QFileInfo>
#include <QScopedValueRollback>
#include <QTime>

namespace {

constexpr char kEncyclopediaPage[] = "http://it.wikipedia.org/wiki/Categoria:Sismologia";

// The on-line voice's failures in a run after which the local voice takes its place.
constexpr int kSpeechPageFailuresForLocalVoice = 2;

} // namespace

AlertDispatcher::AlertDispatcher(AlertEffects effects, QObject *parent)
    : QObject(parent), m_effects(std::move(effects)), m_speechSite(QLatin1String(kSpeechSite))
{
    m_effects.speech->setFailureHandler([this] { onSpeechPageFailed(); });
    m_effects.opener->setFailureHandler([this](const QUrl &url) { onOpenFailed(url); });
    m_effects.sound->setFailureHandler([this](const QString &reason) { onSoundFailed(reason); });
    if (m_effects.notifier) {
        m_effects.notifier->setFailureHandler(
            [this](const Notification &n) { emit notificationUndelivered(n); });
        m_effects.notifier->setActionHandler([this](const QString &id, const QString &action) {
            emit notificationAction(id, action);
        });
    }
}

AlertDispatcher::~AlertDispatcher() = default;

bool AlertDispatcher::isPresent(const QString &fileName) const
{
    return companionPresent(UtilityFolder, fileName);
}

VoiceSwitches AlertDispatcher::voiceSwitches(bool sapi5, bool sapi4, bool onlinePage) const
{
    return {sapi5, isPresent(QStringLiteral("Parlon5.exe")), sapi4,
            isPresent(QStringLiteral("Parlon4.exe")), onlinePage};
}

QString AlertDispatcher::Announce(const QString &text, Voice voice)
{
    QString spoken = text;
    switch (voice) {
    case Voice::Parlon5:
        startAlertCompanion(QStringLiteral("Parlon5.exe"), spoken);
        break;
    case Voice::Parlon4:
        startAlertCompanion(QStringLiteral("Parlon4.exe"), spoken);
        break;
    case Voice::Page:
        if (const QString local = localVoice(); !local.isEmpty()) {
            noteLocalVoice();
            startAlertCompanion(local, spoken);
            break;
        }
        spoken = shortenForPage(spoken);
        TTs(spoken);
        break;
    case Voice::Sound:
        soundAlarm();
        break;
    }
    return spoken;
}

QString AlertDispatcher::announceAll(const QStringList &sentences, Voice voice)
{
    if (voice == Voice::Sound) {
        soundAlarm();
        return sentences.value(sentences.size() - 1);
    }
    QString last;
    for (const QString &sentence : sentences)
        last = Announce(sentence, voice);
    return last;
}

void AlertDispatcher::notify(const QList<Notification> &notifications)
{
    for (Notification notification : notifications) {
        if (!notification.eventId.isEmpty())
            notification.feltReport = !feltReportUrl(m_service, notification.eventId).isEmpty();
        if (m_effects.notifier)
            m_effects.notifier->notify(notification);
        else
            emit notificationUndelivered(notification);
    }
}

std::optional<QString> AlertDispatcher::carryOut(const NewEventPlan &plan)
{
    std::optional<QString> said;
    if (!plan.sentences.isEmpty())
        said = announceAll(plan.sentences, plan.voice);
    for (const QString &message : plan.messages)
        sendMessage(message);
    notify(plan.notifications);
    return said;
}

void AlertDispatcher::closeNotifications(const QString &eventId)
{
    if (m_effects.notifier)
        m_effects.notifier->close(eventId);
}

void AlertDispatcher::sendMessage(const QString &text)
{
    startAlertCompanion(QStringLiteral("Textel.exe"), text);
}

void AlertDispatcher::configure(const QString &program)
{
    if (!startCompanion(program, QStringLiteral("Configura")))
        emit failure(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) +
                     QStringLiteral(" - Impossibile avviare %1").arg(program));
}

QString AlertDispatcher::helpFile() const
{
    return m_programFolder + QStringLiteral("/Aiuto.txt");
}

void AlertDispatcher::openHelp()
{
    open(QUrl::fromLocalFile(helpFile()));
}

void AlertDispatcher::openEncyclopedia()
{
    open(QUrl(QString::fromLatin1(kEncyclopediaPage)));
}

void AlertDispatcher::openMakerSite(const QString &makerDomain, const QString &version)
{
    open(QUrl(QStringLiteral("http://%1/ftp/?prog=Tremoria&ver=%2").arg(makerDomain, version)));
}

void AlertDispatcher::open(const QUrl &url)
{
    m_effects.opener->open(url);
}

void AlertDispatcher::TTs(QString &avviso)
{
    avviso = spelledForPage(avviso);
    m_effects.speech->load(speechPageUrl(avviso, m_speechSite));
}

// Returns the failure of the sound that is known at once, as alertFailure tells it; empty when
// the sound started. A failure found later goes to alertFailure by itself.
QString AlertDispatcher::AltSound()
{
    QString failedAtOnce;
    const QScopedValueRollback<QString *> atOnce(m_soundFailureAtOnce, &failedAtOnce);
    m_effects.sound->play(m_programFolder + QStringLiteral("/sisma.wav"));
    return failedAtOnce;
}

void AlertDispatcher::soundAlarm()
{
    if (const QString failed = AltSound(); !failed.isEmpty())
        emit alertFailure(failed);
}

void AlertDispatcher::onSoundFailed(const QString &reason)
{
    const QString text = QStringLiteral("allarme non riprodotto: %1; segnale acustico").arg(reason);
    if (m_soundFailureAtOnce)
        *m_soundFailureAtOnce = text;
    else
        emit alertFailure(text);
}

bool AlertDispatcher::startCompanion(const QString &fileName, const QString &argument)
{
    return m_effects.launcher->start(UtilityFolder + fileName, companionArgument(argument));
}

void AlertDispatcher::startAlertCompanion(const QString &fileName, const QString &argument)
{
    if (!startCompanion(fileName, argument))
        emit alertFailure(QStringLiteral("Impossibile avviare %1").arg(fileName));
}

void AlertDispatcher::onSpeechPageFailed()
{
    // The on-line service lies outside the program and may be gone: the event must still
    // be heard. The alarm is not said to have sounded: a sound may fail after it started, and
    // then says so by itself.
    const QString sound = AltSound();
    emit alertFailure(sound.isEmpty()
                          ? QStringLiteral("Voce on-line non disponibile: al suo posto l'allarme")
                          : QStringLiteral("Voce on-line non disponibile; ") + sound);
    ++m_speechPageFailures;
    if (!localVoice().isEmpty())
        noteLocalVoice();
}

// The speech program that speaks for the on-line voice once it has failed often enough; empty
// while it has not, or when there is none.
QString AlertDispatcher::localVoice() const
{
    if (m_speechPageFailures < kSpeechPageFailuresForLocalVoice)
        return {};
    for (const char *program : {"Parlon5.exe", "Parlon4.exe"}) {
        if (isPresent(QLatin1String(program)))
            return QLatin1String(program);
    }
    return {};
}

void AlertDispatcher::noteLocalVoice()
{
    if (m_localVoiceNoted)
        return;
    m_localVoiceNoted = true;
    emit alertFailure(
        QStringLiteral("Voce on-line non riuscita due volte: da ora parla la voce locale"));
}

void AlertDispatcher::onOpenFailed(const QUrl &url)
{
    if (!url.isLocalFile()) {
        emit failure(QStringLiteral("Nessun browser per aprire %1").arg(url.toString()));
        return;
    }
    // The program can show its help itself.
    if (url.toLocalFile() == helpFile()) {
        emit helpNotOpened(url.toLocalFile());
        return;
    }
    const QString name = QFileInfo(url.toLocalFile()).fileName();
    QString text = QStringLiteral("Nessun programma per aprire %1").arg(name);
    if (name.endsWith(QLatin1String(".kml"), Qt::CaseInsensitive))
        text += QStringLiteral(": installare un visualizzatore KML, ad esempio Marble");
    emit failure(text);
}
