#pragma once

#include <QString>

/// The entry that has the desktop start the monitor when the user logs in: the file
/// `<config folder>/autostart/<app id>.desktop`, where the XDG autostart rules look for it.
///
/// The entry is the only record of the choice: whether the monitor starts at login is read
/// from the file each time it is asked, never kept elsewhere. A file at that place that does
/// not start a program of ours is the user's and is left as it is.
class Autostart
{
public:
    /// The entry under `configFolder` (the user's $XDG_CONFIG_HOME) starting `programPath`.
    Autostart(const QString &configFolder, const QString &programPath);

    /// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute path, else
    /// ~/.config.
    static QString userConfigFolder();
    /// The entry of the running program in the user's configuration folder.
    static Autostart ofThisProgram();

    /// The program an entry should start for the program running from `running`: the installed
    /// command, by its name alone, when PATH finds a program of that name; else `running`.
    static QString programToRecord(const QString &running);

    /// The entry's file.
    QString entryPath() const;

    /// Whether the desktop starts the monitor at login: the entry is there, it starts a
    /// program named as ours, and it is neither hidden nor switched off.
    bool isEnabled() const;

    /// Writes the entry (atomically, creating its folder) or removes it. False when that cannot
    /// be done, with the reason for the user in `error`; the file is then as it was. A program
    /// given by its path is refused when a stranger could put another program there, by now
    /// or by the next login (a build under /tmp).
    bool setEnabled(bool enabled, QString *error) const;

    /// The text of an entry starting `programPath`.
    static QString entryText(const QString &programPath);

    /// `programPath` as the program of an Exec key: quoted when it holds a reserved
    /// character, its percent signs doubled, its backslashes escaped as a string value's.
    static QString execProgram(const QString &programPath);

    /// The program an Exec value starts (the first argument, its quoting undone); empty when
    /// the value cannot be read.
    static QString programOfExec(const QString &exec);

private:
    enum class Found
    {
        Nothing,
        Ours,
        Foreign
    };
    Found find(bool *enabled) const;

    QString m_configFolder;
    QString m_programPath;
};
