/*
 * Writes files through QSaveFile, so the target gets all of the new bytes or keeps its old
 * content, after a symbolic link at the path is removed.
 */
#include "maps/textfile.h"

#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

bool writeFileBytes(const QString &path, const QByteArray &bytes, QString *error)
{
    // A save file writes through a link to its target: the link goes first.
    struct stat st
    {
    };
    // lstat does not follow links. When nothing exists at the path, lstat fails and the write goes
    // ahead.
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode) &&
        !QFile::remove(path)) {
        *error = QStringLiteral("Impossibile sostituire il collegamento %1").arg(path);
        return false;
    }
    QSaveFile file(path);
    // Before commit the bytes sit in a separate file; any failed step leaves the target as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) < 0 || !file.commit()) {
        *error = QStringLiteral("Impossibile scrivere %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool writeTextFile(const QString &path, const QString &text, QString *error)
{
    return writeFileBytes(path, text.toUtf8(), error);
}
