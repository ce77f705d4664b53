#include "alerts/companions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

QString defaultUtilityFolder()
{
    const QString programFiles = qEnvironmentVariable("ProgramFiles");
    if (!programFiles.isEmpty())
        return programFiles + QStringLiteral("/OrvaneUtility/");
    // Installed, the companions sit in a folder beside the program's own: found from where the
    // program is, so that an installation unpacked under any prefix finds its own companions.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                           QStringLiteral(TREMORIA_COMPANION_FROM_PROGRAM)) +
           QLatin1Char('/');
}

bool companionPresent(const QString &folder, const QString &fileName)
{
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')))
        return false;
    const QFileInfo info(folder + fileName);
    // The lookup by path follows the file system's rules; the listing confirms the exact name.
    return info.isFile() && QDir(folder).entryList(QDir::Files).contains(fileName);
}

QString companionArgument(const QString &text)
{
    QString argument;
    argument.reserve(std::min<qsizetype>(text.size(), kMaxCompanionArgument));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.category() == QChar::Other_Control)
            continue;
        const bool pair = c.isHighSurrogate() && i + 1 < text.size();
        if (argument.size() + (pair ? 2 : 1) > kMaxCompanionArgument)
            break;
        argument += c;
        if (pair)
            argument += text.at(++i);
    }
    return argument;
}
