#include "maps/textfile.h"

#include <QSaveFile>

bool writeTextFile(const QString &path, const QString &text, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        *error = QStringLiteral("Impossibile scrivere %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
