#include "feed/tempfolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString basePath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return QDir::cleanPath(runtime) + QStringLiteral("/Tremoria");
    return QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/Tremoria-%1").arg(getuid());
}

QString refuse(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return {};
}

} // namespace

QString TempFolder(QString *error)
{
    const QString path = basePath();
    const QByteArray native = QFile::encodeName(path);

    // mkdir first and inspect afterwards with lstat: there is no window in which someone else
    // can put a link or a foreign folder in our place without us seeing it.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return refuse(error, QStringLiteral("Impossibile creare la cartella %1: %2")
                                 .arg(path, QString::fromLocal8Bit(std::strerror(errno))));

    struct stat st
    {
    };
    if (::lstat(native.constData(), &st) != 0)
        return refuse(error, QStringLiteral("Cartella %1 non accessibile: %2")
                                 .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    if (S_ISLNK(st.st_mode))
        return refuse(error,
                      QStringLiteral("La cartella %1 è un collegamento: rifiutata").arg(path));
    if (!S_ISDIR(st.st_mode))
        return refuse(error, QStringLiteral("%1 non è una cartella: rifiutata").arg(path));
    if (st.st_uid != ::getuid())
        return refuse(
            error,
            QStringLiteral("La cartella %1 appartiene a un altro utente: rifiutata").arg(path));
    // A folder others could write to may hold what they put there, a link in place of a file
    // the monitor writes among it: it is emptied and made afresh.
    if ((st.st_mode & 022) != 0) {
        if (!QDir(path).removeRecursively() || ::mkdir(native.constData(), 0700) != 0 ||
            ::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::getuid())
            return refuse(error, QStringLiteral("La cartella %1 era scrivibile da altri e non si "
                                                "può ricreare: rifiutata")
                                     .arg(path));
    }
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return refuse(error, QStringLiteral("Impossibile proteggere la cartella %1: %2")
                                 .arg(path, QString::fromLocal8Bit(std::strerror(errno))));

    if (error)
        error->clear();
    return path + QLatin1Char('/');
}
