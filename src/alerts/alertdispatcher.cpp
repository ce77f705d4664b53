#include "alerts/alertdispatcher.h"

#include "alerts/companions.h"

#include <QFileInfo>
#include <QTime>

namespace {

constexpr char kEncyclopediaPage[] = "http://it.wikipedia.org/wiki/Categoria:Sismologia";

} // namespace

AlertDispatcher::AlertDispatcher(AlertEffects effects, QObject *parent)
    : QObject(parent), m_effects(std::move(effects))
{
    m_effects.speech->setFailureHandler([this] { onSpeechPageFailed(); });
    m_effects.opener->setFailureHandler([this](const QUrl &url) { onOpenFailed(url); });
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
        startCompanion(QStringLiteral("Parlon5.exe"), spoken);
        break;
    case Voice::Parlon4:
        startCompanion(QStringLiteral("Parlon4.exe"), spoken);
        break;
    case Voice::Page:
        spoken = shortenForPage(spoken);
        TTs(spoken);
        break;
    case Voice::Sound:
        AltSound();
        break;
    }
    return spoken;
}

QString AlertDispatcher::announceAll(const QStringList &sentences, Voice voice)
{
    if (voice == Voice::Sound) {
        AltSound();
        return sentences.value(sentences.size() - 1);
    }
    QString last;
    for (const QString &sentence : sentences)
        last = Announce(sentence, voice);
    return last;
}

void AlertDispatcher::notify(const QList<Notification> &notifications)
{
    for (const Notification &notification : notifications) {
        if (m_effects.notifier)
            m_effects.notifier->notify(notification);
        else
            emit notificationUndelivered(notification);
    }
}

void AlertDispatcher::sendMessage(const QString &text)
{
    startCompanion(QStringLiteral("Textel.exe"), text);
}

void AlertDispatcher::configure(const QString &program)
{
    startCompanion(program, QStringLiteral("Configura"));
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
    m_effects.speech->load(speechPageUrl(avviso));
}

void AlertDispatcher::AltSound()
{
    m_effects.sound->play(m_programFolder + QStringLiteral("/sisma.wav"));
}

void AlertDispatcher::startCompanion(const QString &fileName, const QString &argument)
{
    if (!m_effects.launcher->start(UtilityFolder + fileName, companionArgument(argument)))
        emit failure(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) +
                     QStringLiteral(" - Impossibile avviare %1").arg(fileName));
}

void AlertDispatcher::onSpeechPageFailed()
{
    // The on-line service lies outside the program and may be gone: the event must still
    // be heard.
    AltSound();
    emit failure(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) +
                 QStringLiteral(" - Voce on-line non disponibile: suonato l'allarme"));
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
