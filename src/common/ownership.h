#pragma once

#include <QString>

/// Who besides the user can change what is at a path, and so what the monitor runs or reads
/// from there. Root and the user are trusted; anybody else is a stranger.
namespace Ownership {

/// Whether a folder that others can write, but whose sticky bit keeps them from renaming or
/// removing what is not theirs (as /tmp), still protects what lies under it.
enum class StickyFolders
{
    /// For what is read now: a stranger cannot replace a folder of the user's in /tmp.
    Protect,
    /// For a path recorded to be used later: the system may empty the folder, and then
    /// anybody can make the path anew.
    DoNotProtect,
};

/// Why a stranger could change what is at `path`: the file, or a folder above it, belongs to
/// a stranger or a stranger can write it. Empty when no stranger can. Links are followed; of a
/// path that does not exist yet, the folders that do are checked.
///
/// The group may write where the group is the user's own (the one group named as the user,
/// with nobody else in it), as Debian makes it for each user.
QString strangerCanChange(const QString &path, StickyFolders sticky);

/// Why a stranger could change the folder `path` or what is put in it, empty when no stranger
/// can: it must be a folder, not a link, the user's own, and writable by the user alone.
QString privateFolderProblem(const QString &path);

} // namespace Ownership
