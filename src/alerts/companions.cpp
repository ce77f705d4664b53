#include "alerts/companions.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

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
