#include "app/mainwindow.h"
#include "app/trayicon.h"
#include "common/terminationwatcher.h"
#include "desktop/instancechannel.h"
#include "desktop/launchfeedback.h"
#include "feed/tempfolder.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <cstdio>
#include <unistd.h>

namespace {

// The browser engine refuses to start as root with its sandbox on, which would end the
// program at the first map or on-line voice and lose the settings of the session. As root,
// its sandbox is switched off before the application starts. True when this switched it off.
bool allowBrowserAsRoot()
{
    if (::geteuid() != 0)
        return false;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--no-sandbox"))
        return false;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --no-sandbox").trimmed());
    return true;
}

// The folder of the single-instance lock and of the socket beside it: the user's runtime
// folder, or the settings' folder, whichever is private first; empty when neither is. A
// folder others can write would let them plant a lock and a socket that take our commands.
QString lockFolder()
{
    QString refused;
    const QString folder = InstanceChannel::chooseFolder(
        qEnvironmentVariable("XDG_RUNTIME_DIR"),
        QFileInfo(SettingsStore().fileName()).absolutePath(), &refused);
    if (!refused.isEmpty())
        std::fprintf(stderr, "tremoria: %s\n", qPrintable(refused));
    return folder;
}

const QCommandLineOption kRefreshOption(QStringLiteral("aggiorna"),
                                        QStringLiteral("Aggiorna subito il monitor già avviato "
                                                       "(senza monitor avviato, ne avvia uno)"));

void describeOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Tremoria: i terremoti in Italia dal servizio FDSN dell'INGV"));
    // "-reverse" and the like, the toolkit's own, must not read as "-r -e -v ...".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(kRefreshOption);
}

// What the command line asks for, read before the application is made: --help and --version
// answer then, since the application needs a display and they do not. The toolkit's own
// options are not known yet; the full parse comes later.
struct EarlyOptions
{
    bool refresh = false;
};

EarlyOptions readEarlyOptions(int &argc, char *argv[])
{
    QCommandLineParser parser;
    describeOptions(parser);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    parser.parse(arguments);
    const bool help = parser.isSet(QStringLiteral("help"));
    if (help || parser.isSet(QStringLiteral("version"))) {
        const QCoreApplication core(argc, argv); // names the program in the usage line
        if (help)
            parser.showHelp();
        parser.showVersion();
    }
    return {parser.isSet(kRefreshOption)};
}

// A second start hands its command to the running monitor and ends: with no window, so that
// it works without a display. The launch the desktop may be showing feedback for ends with it.
// Returns the exit status.
int handOver(int &argc, char *argv[], const QString &folder, InstanceChannel::Command command)
{
    const QCoreApplication core(argc, argv);
    QString error;
    const bool sent =
        InstanceChannel::send(folder, command, InstanceChannel::kSendTimeoutMs, &error);
    LaunchFeedback::complete();
    if (sent)
        return 0;
    std::fprintf(stderr, "tremoria: %s\n", qPrintable(error));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool sandboxOff = allowBrowserAsRoot();
    QApplication::setApplicationName(QStringLiteral("Tremoria"));
    QApplication::setOrganizationName(QStringLiteral("Tremoria"));
    QApplication::setApplicationVersion(QStringLiteral(TREMORIA_VERSION));
    // The desktop entry the window belongs to (Wayland's application id, the panels' grouping).
    QGuiApplication::setDesktopFileName(QStringLiteral(TREMORIA_APP_ID));
    const EarlyOptions early = readEarlyOptions(argc, argv);

    // One monitor per user: a second start hands its command to the running monitor and ends
    // at once, touching nothing else. The lock does not depend on the private folder, which
    // may be refused.
    const QString folder = lockFolder();
    const QString lockPath =
        folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("tremoria.lock"));
    QLockFile lock(lockPath);
    const bool locked = !folder.isEmpty() && lock.tryLock(0);
    if (!locked && !folder.isEmpty() && lock.error() == QLockFile::LockFailedError) {
        return handOver(argc, argv, folder,
                        early.refresh ? InstanceChannel::Command::Refresh
                                      : InstanceChannel::Command::Show);
    }
    if (folder.isEmpty()) {
        std::fprintf(stderr, "tremoria: no private folder for the lock: one monitor per user is "
                             "not ensured\n");
    } else if (!locked) {
        std::fprintf(stderr,
                     "tremoria: cannot take the lock %s: one monitor per user is not "
                     "ensured\n",
                     qPrintable(lockPath));
    }

    QApplication app(argc, argv);
    QCommandLineParser parser;
    describeOptions(parser);
    parser.process(app);
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "tremoria: unexpected argument '%s'\n",
                     qPrintable(parser.positionalArguments().constFirst()));
        return 1;
    }
    InstanceChannel channel(folder);
    if (locked) {
        QString channelError;
        if (!channel.listen(&channelError))
            std::fprintf(stderr, "tremoria: %s: a second start cannot reach this monitor\n",
                         qPrintable(channelError));
    }
    QString folderError;
    if (TempFolder(&folderError).isEmpty())
        std::fprintf(stderr, "tremoria: %s\n", qPrintable(folderError));
    if (sandboxOff)
        std::fprintf(stderr, "tremoria: running as root: the browser engine runs without its "
                             "sandbox\n");

    MainWindow window;
    // The tray icon, where the desktop has a tray: the window closes into it.
    window.attachTray(new TrayIcon(&window));
    TerminationWatcher termination;
    QObject::connect(&termination, &TerminationWatcher::terminationRequested, &window,
                     &MainWindow::quit);
    QObject::connect(&channel, &InstanceChannel::showRequested, &window, &MainWindow::showInFront);
    QObject::connect(&channel, &InstanceChannel::refreshRequested, &window,
                     &MainWindow::refreshNow);
    window.startUp();
    window.show();
    return QApplication::exec();
}
