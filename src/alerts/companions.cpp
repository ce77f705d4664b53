#include "alerts/companions.h"

#include <QDir>
#include <QFileInfo>

QString defaultUtilityFolder()
{
    const QString programFiles = qEnvironmentVariable("ProgramFiles");
    if (!programFiles.isEmpty())
        return programFiles + QStringLiteral("/OrvaneUtility/");
    return QStringLiteral(TREMORIA_COMPANION_DIR "/");
}

bool companionPresent(const QString &folder, const QString &fileName)
{
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')))
        return false;
    const QFileInfo info(folder + fileName);
    // The lookup by path follows the file system's rules; the listing confirms the exact name.
    return info.isFile() && QDir(folder).entryList(QDir::Files).contains(fileName);
}
