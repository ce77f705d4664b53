#include "desktopeffects.h"

#include "alertslog.h"
#include "silentpage.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QSoundEffect>
#include <QWebEnginePage>
#include <QWebEngineProfile>

void SilentPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message,
                                          int line, const QString &source)
{
    qCDebug(lcAlerts) << "page:" << source << line << message;
}

AlertEffects AlertEffects::desktop()
{
    AlertEffects effects;
    effects.launcher = std::make_unique<ProcessLauncher>();
    effects.opener = std::make_unique<QtDesktopOpener>();
    effects.sound = std::make_unique<EffectSoundPlayer>();
    effects.speech = std::make_unique<WebSpeechPage>();
    return effects;
}

bool ProcessLauncher::start(const QString &program, const QString &argument)
{
    const bool started = QProcess::startDetached(program, {argument});
    if (!started)
        qCWarning(lcAlerts) << "could not start" << program;
    return started;
}

bool QtDesktopOpener::open(const QUrl &url)
{
    const bool opened = QDesktopServices::openUrl(url);
    if (!opened)
        qCWarning(lcAlerts) << "the desktop could not open" << url.toString();
    return opened;
}

EffectSoundPlayer::~EffectSoundPlayer()
{
    delete m_effect;
}

void EffectSoundPlayer::play(const QString &file)
{
    if (!QFileInfo(file).isFile()) {
        QApplication::beep();
        return;
    }
    if (!m_effect)
        m_effect = new QSoundEffect;
    const QUrl source = QUrl::fromLocalFile(file);
    if (m_effect->source() != source)
        m_effect->setSource(source);
    m_effect->play();
}

WebSpeechPage::~WebSpeechPage()
{
    delete m_page;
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
        m_page = new SilentPage(new QWebEngineProfile);
        m_page->profile()->setParent(m_page);
        // Every completed load is answered with a press; a page without the button
        // ignores it.
        QObject::connect(m_page, &QWebEnginePage::loadFinished, m_page,
                         [page = m_page] { page->runJavaScript(pressPlayScript()); });
    }
    m_page->load(url);
}
