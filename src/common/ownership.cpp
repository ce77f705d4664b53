/*
 * Answers, as an Italian message or an empty string, whether anyone besides the effective user or
 * root could alter a path or a private folder. strangerCanChange finds the deepest existing,
 * link-resolved part of the path and walks it up to the root with lstat, checking each level's
 * owner and write bits; privateFolderProblem checks one folder alone. Both judge group write
 * through groupOfUserAlone.
 */
#include "common/ownership.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace Ownership {

namespace {

// Accepts the effective user and root (uid 0); any other uid is a stranger.
bool trustedOwner(uid_t owner)
{
    return owner == ::geteuid() || owner == 0;
}

// Whether the group `gid` is the user's alone: the user's primary group, named as the user,
// with no other member.
bool groupOfUserAlone(gid_t gid)
{
    if (gid != ::getegid())
        return false;
    // An entry too large for 16 KiB makes getpwuid_r fail, and any failure counts as not the
    // user's alone.
    std::vector<char> buffer(16384);
    passwd user{};
    passwd *foundUser = nullptr;
    if (::getpwuid_r(::geteuid(), &user, buffer.data(), buffer.size(), &foundUser) != 0 ||
        !foundUser)
        return false;
    const QByteArray userName(user.pw_name);
    std::vector<char> groupBuffer(16384);
    group entry{};
    group *foundGroup = nullptr;
    if (::getgrgid_r(gid, &entry, groupBuffer.data(), groupBuffer.size(), &foundGroup) != 0 ||
        !foundGroup)
        return false;
    if (userName != entry.gr_name)
        return false;
    // Any listed member other than the user fails; an empty list, or one naming only the user,
    // passes.
    for (char **member = entry.gr_mem; *member; ++member) {
        if (userName != *member)
            return false;
    }
    return true;
}

bool strangersWrite(const struct stat &st)
{
    return (st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && !groupOfUserAlone(st.st_gid));
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString ownedByStranger(const QString &path, uid_t owner)
{
    return QStringLiteral("%1 appartiene a un altro utente (uid %2)").arg(shown(path)).arg(owner);
}

QString writableByStrangers(const QString &path)
{
    return QStringLiteral("%1 è scrivibile da altri utenti").arg(shown(path));
}

} // namespace

QString strangerCanChange(const QString &path, StickyFolders sticky)
{
    // The deepest part of the path that exists, with its links resolved.
    QString existing = QFileInfo(path).absoluteFilePath();
    // canonicalFilePath is empty for a path that does not exist, so parents are climbed until one
    // exists; a path that is its own parent means even the top is missing.
    QString real = QFileInfo(existing).canonicalFilePath();
    while (real.isEmpty()) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            return QStringLiteral("%1 non si trova").arg(shown(path));
        existing = parent;
        real = QFileInfo(existing).canonicalFilePath();
    }

    for (QString at = real;; at = QFileInfo(at).path()) {
        struct stat st
        {
        };
        if (::lstat(QFile::encodeName(at).constData(), &st) != 0)
            return QStringLiteral("%1 non si può esaminare").arg(shown(at));
        if (!trustedOwner(st.st_uid))
            return ownedByStranger(at, st.st_uid);
        // What lies in a sticky folder is safe from strangers only when it is not the path
        // itself and the sticky bit is taken to protect it.
        const bool stickyHolds = sticky == StickyFolders::Protect && S_ISDIR(st.st_mode) &&
                                 (st.st_mode & S_ISVTX) && at != real;
        // For example, a user's folder in /tmp passes under Protect, since /tmp is sticky though
        // world-writable; /tmp as the path itself never passes.
        if (strangersWrite(st) && !stickyHolds)
            return writableByStrangers(at);
        if (at == QLatin1String("/"))
            return {};
    }
}

QString privateFolderProblem(const QString &path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("%1 non esiste").arg(shown(path));
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("%1 è un collegamento").arg(shown(path));
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 non è una cartella").arg(shown(path));
    // Unlike the walk above, a folder owned by root fails here: it must be the effective user's
    // own.
    if (st.st_uid != ::geteuid())
        return ownedByStranger(path, st.st_uid);
    if (strangersWrite(st))
        return writableByStrangers(path);
    return {};
}

} // namespace Ownership
