#include "alerts/desktopeffects.h"

#include "alerts/alertslog.h"
#include "alerts/dbusnotifier.h"
#include "plugins/browserengine.h"
#include "plugins/pluginloader.h"
#include "plugins/soundengine.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

AlertEffects AlertEffects::desktop()
{
    AlertEffects effects;
    effects.launcher = std::make_unique<ProcessLauncher>();
    effects.opener = std::make_unique<QtDesktopOpener>();
    effects.sound = std::make_unique<EffectSoundPlayer>();
    effects.speech = std::make_unique<WebSpeechPage>();
    effects.notifier = std::make_unique<DbusNotifier>();
    return effects;
}

bool ProcessLauncher::start(const QString &program, const QString &argument)
{
    const bool started = QProcess::startDetached(program, {argument});
    if (!started)
        qCWarning(lcAlerts) << "could not start" << program;
    return started;
}

QtDesktopOpener::QtDesktopOpener(const QString &opener) : m_opener(opener) {}

// An opener still at work when the program ends is stopped with its QProcess; what it started
// is a process of its own and stays open.
QtDesktopOpener::~QtDesktopOpener() = default;

void QtDesktopOpener::open(const QUrl &url)
{
    // Not QDesktopServices: it starts the opener detached and never learns how it ended.
    auto *process = new QProcess(&m_running);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    const auto failed = [this, process, url](const QString &why) {
        qCWarning(lcAlerts) << "the desktop could not open" << url.toString() << why;
        process->deleteLater();
        reportFailure(url);
    };
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, failed](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart)
                             failed(process->errorString());
                     });
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed](int exitCode, QProcess::ExitStatus status) {
                         if (status == QProcess::NormalExit && exitCode == 0)
                             process->deleteLater();
                         else
                             failed(QStringLiteral("exit code %1").arg(exitCode));
                     });
    process->start(m_opener, {url.toString(QUrl::FullyEncoded)});
}

EffectSoundPlayer::EffectSoundPlayer() = default;

EffectSoundPlayer::~EffectSoundPlayer() = default;

void EffectSoundPlayer::play(const QString &file)
{
    const QString failure = start(file);
    if (!failure.isEmpty())
        failed(failure);
}

// Starts the sound; returns why it cannot be played when that is known at once.
QString EffectSoundPlayer::start(const QString &file)
{
    const QString shown = QDir::toNativeSeparators(file);
    QFile sound(file);
    if (!sound.exists())
        return QStringLiteral("file %1 mancante").arg(shown);
    if (!QFileInfo(file).isFile() || !sound.open(QIODevice::ReadOnly))
        return QStringLiteral("file %1 non leggibile").arg(shown);
    // The sound engine plays WAV files only, and says so only after loading one.
    const QByteArray head = sound.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.sliced(8) != "WAVE")
        return QStringLiteral("file %1 non riproducibile").arg(shown);
    if (!m_sound) {
        QString error;
        SoundEngine *engine = loadSoundEngine(&error);
        if (!engine)
            return error;
        m_sound = engine->createSound();
        m_sound->setFailureHandler([this](const QString &reason) { failed(reason); });
    }
    QString error;
    if (!m_sound->play(file, &error))
        return error;
    return {};
}

void EffectSoundPlayer::failed(const QString &reason)
{
    qCWarning(lcAlerts) << "no alarm sound:" << reason;
    QApplication::beep();
    reportFailure(reason);
}

namespace {

// Marks the end of what the page plays: "ended" does not bubble, but a listener on the document
// that captures sees it for every audio and video element, also those made later.
const QString kEndedMark = QStringLiteral("tremoria:ended");
const QString kWatchEndScript = QStringLiteral(
    "document.addEventListener('ended', function() { console.log('tremoria:ended'); }, true);");

} // namespace

WebSpeechPage::WebSpeechPage() : m_guard(new QTimer)
{
    m_guard->setSingleShot(true);
    m_guard->setInterval(kLongestAnnouncementMs);
    QObject::connect(m_guard, &QTimer::timeout, m_guard, [this] { finished(); });
}

WebSpeechPage::~WebSpeechPage()
{
    delete m_guard;
}

QObject *WebSpeechPage::page() const
{
    return m_page ? m_page->enginePage() : nullptr;
}

QString WebSpeechPage::pressPlayScript()
{
    return QStringLiteral("(function() {"
                          "  var b = document.getElementById('playButton')"
                          "       || document.getElementsByName('playButton')[0];"
                          "  if (b) b.click();"
                          "  return !!b;"
                          "})();");
}

void WebSpeechPage::load(const QUrl &url)
{
    if (!m_page) {
        QString error;
        BrowserEngine *engine = loadBrowserEngine(&error);
        if (!engine) {
            qCWarning(lcAlerts) << "no on-line voice:" << error;
            reportFailure();
            return;
        }
        // The button is pressed by a script, not by a person.
        m_page = engine->createHiddenPage(BrowserEngine::SoundWithoutGesture);
        m_page->setLoadHandler([this](bool ok) { onLoadFinished(ok); });
        m_page->setConsoleHandler([this](const QString &message) {
            if (message == kEndedMark && m_speaking)
                finished();
        });
    }
    m_waiting.append(url);
    if (!m_speaking)
        startNext();
}

void WebSpeechPage::startNext()
{
    if (m_waiting.isEmpty())
        return;
    m_speaking = true;
    m_awaited = true;
    m_guard->start();
    m_page->load(m_waiting.takeFirst());
}

void WebSpeechPage::onLoadFinished(bool ok)
{
    // Every completed load is answered with a press; only the first one after load() tells
    // whether the announcement can be heard.
    if (!ok) {
        settle(false);
        return;
    }
    m_page->runJavaScript(kWatchEndScript);
    m_page->runJavaScript(pressPlayScript(),
                          [this](const QVariant &found) { settle(found.toBool()); });
}

void WebSpeechPage::settle(bool played)
{
    if (!m_awaited)
        return;
    m_awaited = false;
    if (played)
        return;
    qCWarning(lcAlerts) << "the speech page could not be loaded or has no play button";
    reportFailure();
    finished();
}

void WebSpeechPage::finished()
{
    m_guard->stop();
    m_speaking = false;
    startNext();
}
