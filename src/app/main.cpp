#include "app/mainwindow.h"
#include "app/settingsstore.h"
#include "common/terminationwatcher.h"
#include "feed/tempfolder.h"

#include <QApplication>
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

// The single-instance lock: in the user's runtime folder, or beside the settings.
QString lockFilePath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString folder = runtime;
    if (folder.isEmpty()) {
        folder = QFileInfo(SettingsStore().fileName()).absolutePath();
        QDir().mkpath(folder);
    }
    return QDir(folder).filePath(QStringLiteral("tremoria.lock"));
}

} // namespace

int main(int argc, char *argv[])
{
    const bool sandboxOff = allowBrowserAsRoot();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tremoria"));
    QApplication::setOrganizationName(QStringLiteral("Tremoria"));
    QApplication::setApplicationVersion(QStringLiteral(TREMORIA_VERSION));

    // One monitor per user: a second start ends at once, touching nothing. The lock does not
    // depend on the private folder, which may be refused.
    QLockFile lock(lockFilePath());
    if (!lock.tryLock(0)) {
        if (lock.error() == QLockFile::LockFailedError)
            return 0;
        std::fprintf(stderr,
                     "tremoria: cannot take the lock %s: one monitor per user is not "
                     "ensured\n",
                     qPrintable(lockFilePath()));
    }
    QString folderError;
    if (TempFolder(&folderError).isEmpty())
        std::fprintf(stderr, "tremoria: %s\n", qPrintable(folderError));
    if (sandboxOff)
        std::fprintf(stderr, "tremoria: running as root: the browser engine runs without its "
                             "sandbox\n");

    MainWindow window;
    TerminationWatcher termination;
    QObject::connect(&termination, &TerminationWatcher::terminationRequested, &window,
                     &QWidget::close);
    window.startUp();
    window.show();
    return QApplication::exec();
}
