/*
 * Manages the login autostart entry: a desktop file named after the app id in the autostart folder
 * under the config folder. find reads at most 64 KiB of it, parses the [Desktop Entry] keys and
 * calls it ours only when the program in its Exec has the recorded program's file name; isEnabled
 * and setEnabled both go through find. setEnabled removes only an entry of ours, refuses a foreign
 * file and writes after checking the program path. execProgram and programOfExec encode and decode
 * the Exec value.
 */
#include "desktop/autostart.h"

#include "common/ownership.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

// An entry is a few hundred bytes; anything far larger at that place is not one of ours.
constexpr qint64 kMaxEntryBytes = 64 * 1024;

const QString kNotEnabled = QStringLiteral("Avvio all'accesso non attivato: ");
const QString kNotDisabled = QStringLiteral("Avvio all'accesso non disattivato: ");

bool hasControlCharacter(const QString &text)
{
    // Codes below 0x20 and DEL are refused: a newline in the path would end the Exec line and
    // start another key.
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// A string value with its escapes (\s \n \t \r \\) undone; any other backslash stays.
QString unescapedString(const QString &value)
{
    QString text;
    text.reserve(value.size());
    for (qsizetype at = 0; at < value.size(); ++at) {
        const QChar c = value.at(at);
        // A trailing lone backslash is kept. Example: a\sb becomes a b, while in a\qb the
        // backslash stays and q is read on the next pass.
        if (c != QLatin1Char('\\') || at + 1 == value.size()) {
            text += c;
            continue;
        }
        switch (value.at(at + 1).unicode()) {
        case 's':
            text += QLatin1Char(' ');
            break;
        case 'n':
            text += QLatin1Char('\n');
            break;
        case 't':
            text += QLatin1Char('\t');
            break;
        case 'r':
            text += QLatin1Char('\r');
            break;
        case '\\':
            text += QLatin1Char('\\');
            break;
        default:
            text += c;
            continue;
        }
        ++at;
    }
    return text;
}

// The keys of the [Desktop Entry] group; the first of a key written twice counts.
QHash<QString, QString> desktopEntryKeys(const QByteArray &data)
{
    QHash<QString, QString> keys;
    bool inEntry = false;
    // A CR before each newline is dropped, so both line endings read alike.
    for (QString line : QString::fromUtf8(data).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1Char('['))) {
            // Only the [Desktop Entry] header switches reading on; keys of any later group are
            // skipped.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inEntry || line.startsWith(QLatin1Char('#')) || equals <= 0)
            continue;
        QString value = line.mid(equals + 1);
        // Only spaces after '=' are stripped, so Exec= foo gives foo; the key is trimmed on both
        // sides.
        while (value.startsWith(QLatin1Char(' ')))
            value.remove(0, 1);
        const QString key = line.left(equals).trimmed();
        if (!keys.contains(key))
            keys.insert(key, value);
    }
    return keys;
}

} // namespace

Autostart::Autostart(const QString &configFolder, const QString &programPath)
    : m_configFolder(configFolder), m_programPath(programPath)
{
}

Autostart Autostart::ofThisProgram()
{
    return Autostart(userConfigFolder(), programToRecord(QCoreApplication::applicationFilePath()));
}

QString Autostart::userConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString Autostart::programToRecord(const QString &running)
{
    const QString name = QFileInfo(running).fileName();
    // Example: /usr/bin/tremoria is recorded as tremoria whenever PATH finds a program of that
    // name; a binary found nowhere on PATH keeps its full path.
    return QStandardPaths::findExecutable(name).isEmpty() ? running : name;
}

QString Autostart::entryPath() const
{
    return m_configFolder + QStringLiteral("/autostart/") + QStringLiteral(TREMORIA_APP_ID) +
           QStringLiteral(".desktop");
}

bool Autostart::isEnabled() const
{
    bool enabled = false;
    find(&enabled);
    return enabled;
}

Autostart::Found Autostart::find(bool *enabled) const
{
    *enabled = false;
    const QFileInfo info(entryPath());
    // A dangling link does not exist for QFileInfo yet occupies the place, so it counts as foreign
    // rather than nothing.
    if (!info.exists() && !info.isSymLink())
        return Found::Nothing;
    QFile file(entryPath());
    // A folder, a device, an oversized file or one that cannot be opened is foreign and left
    // alone.
    if (!info.isFile() || info.size() > kMaxEntryBytes || !file.open(QIODevice::ReadOnly))
        return Found::Foreign;
    const QHash<QString, QString> keys = desktopEntryKeys(file.read(kMaxEntryBytes));
    const QString program = programOfExec(keys.value(QStringLiteral("Exec")));
    // Only file names are compared; for an entry of ours, enabled holds unless Hidden is exactly
    // true or X-GNOME-Autostart-enabled exactly false.
    if (program.isEmpty() || QFileInfo(program).fileName() != QFileInfo(m_programPath).fileName())
        return Found::Foreign;
    *enabled = keys.value(QStringLiteral("Hidden")) != QLatin1String("true") &&
               keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) != QLatin1String("false");
    return Found::Ours;
}

bool Autostart::setEnabled(bool enabled, QString *error) const
{
    bool wasEnabled = false;
    // find runs even when disabling, to tell an entry of ours from a foreign file before removing
    // anything.
    const Found found = find(&wasEnabled);
    const QString path = QDir::toNativeSeparators(entryPath());
    if (!enabled) {
        // A file that is not ours does not start the monitor: there is nothing to switch off.
        if (found != Found::Ours || QFile::remove(entryPath()))
            return true;
        *error = kNotDisabled + QStringLiteral("%1 non si può togliere").arg(path);
        return false;
    }
    // A foreign file is never overwritten; Nothing and Ours both go on to write, replacing our
    // entry.
    if (found == Found::Foreign) {
        *error = kNotEnabled +
                 QStringLiteral("%1 esiste già e non avvia Tremoria: resta com'è").arg(path);
        return false;
    }
    if (hasControlCharacter(m_programPath)) {
        *error = kNotEnabled + QStringLiteral("il percorso del programma contiene caratteri di "
                                              "controllo");
        return false;
    }
    // A command by its name alone is found on the user's PATH at every login.
    if (QFileInfo(m_programPath).isAbsolute()) {
        // Sticky folders give no cover here, since the entry is used at later logins.
        const QString problem =
            Ownership::strangerCanChange(m_programPath, Ownership::StickyFolders::DoNotProtect);
        if (!problem.isEmpty()) {
            *error = kNotEnabled + problem +
                     QStringLiteral(": altri potrebbero mettervi un programma da avviare al "
                                    "posto di Tremoria");
            return false;
        }
    }
    const QString folder = QFileInfo(entryPath()).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = kNotEnabled + QStringLiteral("la cartella %1 non si può creare")
                                   .arg(QDir::toNativeSeparators(folder));
        return false;
    }
    QSaveFile file(entryPath());
    // QSaveFile replaces the entry only on commit, so a failed write leaves the old one whole.
    if (!file.open(QIODevice::WriteOnly) || file.write(entryText(m_programPath).toUtf8()) < 0 ||
        !file.commit()) {
        *error = kNotEnabled +
                 QStringLiteral("%1 non si può scrivere (%2)").arg(path, file.errorString());
        return false;
    }
    return true;
}

QString Autostart::entryText(const QString &programPath)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tremoria\n"
                          "Comment=Terremoti in Italia dal servizio FDSN dell'INGV\n"
                          "Icon=tremoria\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(execProgram(programPath));
}

QString Autostart::execProgram(const QString &programPath)
{
    // The reserved characters of an Exec argument; one of them anywhere quotes the whole.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    static const QString escapedInQuotes = QStringLiteral("\"`$\\");
    const bool quoted = std::any_of(programPath.cbegin(), programPath.cend(),
                                    [](QChar c) { return reserved.contains(c); });
    QString argument;
    // For example /x$y becomes "/x\$y" after quoting, and "/x\\$y" once the string level doubles
    // each backslash; a path with no reserved character goes unquoted.
    if (quoted) {
        argument += QLatin1Char('"');
        for (const QChar c : programPath) {
            if (escapedInQuotes.contains(c))
                argument += QLatin1Char('\\');
            argument += c;
        }
        argument += QLatin1Char('"');
    } else {
        argument = programPath;
    }
    // A percent sign starts a field code in Exec, so a literal one is written twice.
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The value is a string too: its own escaping is undone before the quoting.
    argument.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return argument;
}

QString Autostart::programOfExec(const QString &exec)
{
    const QString value = unescapedString(exec);
    qsizetype at = 0;
    while (at < value.size() && value.at(at) == QLatin1Char(' '))
        ++at;
    QString program;
    if (at < value.size() && value.at(at) == QLatin1Char('"')) {
        static const QString escapedInQuotes = QStringLiteral("\"`$\\");
        // Inside quotes a backslash is dropped only before a double quote, backquote, dollar or
        // backslash; a missing closing quote gives an empty program, which find treats as foreign.
        for (++at;; ++at) {
            if (at >= value.size())
                return {}; // no closing quote
            const QChar c = value.at(at);
            if (c == QLatin1Char('"'))
                break;
            if (c == QLatin1Char('\\') && at + 1 < value.size() &&
                escapedInQuotes.contains(value.at(at + 1)))
                ++at;
            program += value.at(at);
        }
    } else {
        // Unquoted, the program runs to the first space, so any arguments after it are ignored.
        while (at < value.size() && value.at(at) != QLatin1Char(' '))
            program += value.at(at++);
    }
    // Example: "/a b/t%%" -x yields /a b/t%.
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}
