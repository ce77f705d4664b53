#pragma once

#include <QString>

/// The folder where the program writes its generated files, ending with "/".
///
/// It is private to the user: $XDG_RUNTIME_DIR/Tremoria/ when that variable is set, else
/// <system temp>/Tremoria-<uid>/. It is created with mode 0700 when missing, and emptied and
/// made afresh when others could write to it. A path that is a symbolic link, not a folder, or
/// owned by another user is refused: the result is then empty and *error (when given) says why.
QString TempFolder(QString *error = nullptr);
