#include "app/mainwindow.h"
#include "common/terminationwatcher.h"
#include "feed/tempfolder.h"

#include <QApplication>
#include <QLockFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The map viewer's browser shares the window system's GL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tremoria"));
    QApplication::setOrganizationName(QStringLiteral("Tremoria"));
    QApplication::setApplicationVersion(QStringLiteral(TREMORIA_VERSION));

    // One monitor per user: a second start ends at once, touching nothing.
    QString folderError;
    const QString folder = TempFolder(&folderError);
    QLockFile lock(folder + QStringLiteral("tremoria.lock"));
    if (folder.isEmpty())
        std::fprintf(stderr, "tremoria: %s\n", qPrintable(folderError));
    else if (!lock.tryLock(0))
        return 0;

    MainWindow window;
    TerminationWatcher termination;
    QObject::connect(&termination, &TerminationWatcher::terminationRequested, &window,
                     &QWidget::close);
    window.startUp();
    window.show();
    return QApplication::exec();
}
