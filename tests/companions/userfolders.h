#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

/// Points XDG_CONFIG_HOME and XDG_DATA_HOME into `root`, so that a test and the programs it
/// starts never touch the user's own settings and files. Call it before anything reads
/// settings: QSettings looks the folders up once per process.
inline bool useUserFoldersIn(const QString &root)
{
    const QString config = root + QStringLiteral("/config");
    const QString data = root + QStringLiteral("/data");
    return QDir().mkpath(config) && QDir().mkpath(data) &&
           qputenv("XDG_CONFIG_HOME", QFile::encodeName(config)) &&
           qputenv("XDG_DATA_HOME", QFile::encodeName(data));
}
