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

// The page tells what its media do on its console. "playing" and "ended" do not bubble, but a
// listener on the document that captures sees them for every audio and video element in it,
// also those made later; a sound made by script and never put in the document (new Audio()) is
// watched when it is played. Each mark names the announcement it was set up for: a mark of an
// announcement given up may still come while the next one is under way.
QString mediaMark(const char *event, quint64 announcement)
{
    return QStringLiteral("tremoria:%1:%2").arg(QLatin1String(event)).arg(announcement);
}

QString watchMediaScript(quint64 announcement)
{
    return QStringLiteral("(function() {"
                          "  function watch(target) {"
                          "    ['playing', 'ended'].forEach(function(type) {"
                          "      target.addEventListener(type, function() {"
                          "        console.log('tremoria:' + type + ':%1');"
                          "      }, true);"
                          "    });"
                          "  }"
                          "  watch(document);"
                          "  var play = HTMLMediaElement.prototype.play;"
                          "  HTMLMediaElement.prototype.play = function() {"
                          "    if (!this.isConnected) watch(this);"
                          "    return play.apply(this, arguments);"
                          "  };"
                          "})();")
        .arg(announcement);
}

} // namespace

WebSpeechPage::WebSpeechPage()
    : m_guard(std::make_unique<QTimer>()), m_playWait(std::make_unique<QTimer>())
{
    m_guard->setSingleShot(true);
    m_guard->setInterval(kLongestAnnouncementMs);
    QObject::connect(m_guard.get(), &QTimer::timeout, m_guard.get(), [this] {
        if (m_awaited) {
            fail("the speech page took too long");
            return;
        }
        // Still playing: the page goes, and the next announcement is not kept waiting.
        closePage();
        finished();
    });
    m_playWait->setSingleShot(true);
    m_playWait->setInterval(kPlayWaitMs);
    QObject::connect(m_playWait.get(), &QTimer::timeout, m_playWait.get(), [this] {
        if (m_awaited)
            fail("the speech page played nothing after its button was pressed");
    });
}

WebSpeechPage::~WebSpeechPage()
{
    // What the engine answers while the pages go reaches no announcement.
    m_waiting.clear();
    m_speaking = false;
    m_awaited = false;
    m_page.reset();
    m_closed.reset();
}

void WebSpeechPage::setPlayWait(int milliseconds)
{
    m_playWait->setInterval(milliseconds);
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
    if (!m_engine) {
        QString error;
        m_engine = loadBrowserEngine(&error);
        if (!m_engine) {
            qCWarning(lcAlerts) << "no on-line voice:" << error;
            reportFailure();
            return;
        }
    }
    m_waiting.append(url);
    if (!m_speaking)
        startNext();
}

void WebSpeechPage::startNext()
{
    if (m_waiting.isEmpty())
        return;
    const QUrl url = m_waiting.takeFirst();
    if (!m_page) {
        // The button is pressed by a script, not by a person.
        m_page = m_engine->createHiddenPage(BrowserEngine::SoundWithoutGesture, url);
        m_page->setLoadHandler([this](bool ok) { onLoadFinished(ok); });
        m_page->setConsoleHandler([this](const QString &message) { onConsoleMessage(message); });
    }
    ++m_announcement;
    m_speaking = true;
    m_awaited = true;
    m_guard->start();
    m_page->load(url);
}

void WebSpeechPage::onLoadFinished(bool ok)
{
    // Loads the page makes by itself once its announcement was heard are left alone.
    if (!m_awaited)
        return;
    if (!ok) {
        fail("the speech page could not be loaded or tried to leave its site");
        return;
    }
    m_page->runJavaScript(watchMediaScript(m_announcement));
    const quint64 announcement = m_announcement;
    m_page->runJavaScript(pressPlayScript(), [this, announcement](const QVariant &found) {
        if (announcement != m_announcement || !m_awaited)
            return;
        if (!found.toBool())
            fail("the speech page has no play button");
        else if (!m_playWait->isActive()) // a page that loads itself again gets no more time
            m_playWait->start();
    });
}

void WebSpeechPage::onConsoleMessage(const QString &message)
{
    if (!m_speaking)
        return;
    if (message == mediaMark("playing", m_announcement)) {
        m_awaited = false;
        m_playWait->stop();
    } else if (message == mediaMark("ended", m_announcement)) {
        if (m_awaited)
            fail("the speech page's media ended without playing");
        else
            finished();
    }
}

void WebSpeechPage::fail(const char *why)
{
    qCWarning(lcAlerts) << "the on-line voice failed:" << why;
    m_awaited = false;
    closePage();
    reportFailure();
    finished();
}

// The page goes, with whatever it plays or may play later. It is deleted on the next turn of the
// event loop: the failure may have come from within one of its own calls.
void WebSpeechPage::closePage()
{
    if (!m_page)
        return;
    m_page->setLoadHandler({});
    m_page->setConsoleHandler({});
    m_closed = std::move(m_page);
    QTimer::singleShot(0, m_guard.get(), [this] { m_closed.reset(); });
}

void WebSpeechPage::finished()
{
    m_guard->stop();
    m_playWait->stop();
    m_speaking = false;
    startNext();
}
