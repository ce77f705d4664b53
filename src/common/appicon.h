#pragma once

class QIcon;

/// The program's icon: "tremoria" from the desktop's icon theme where it is installed,
/// otherwise the icon built into the program (bundledAppIcon()).
QIcon appIcon();

/// The icon built into the program: the PNGs of the hicolor tree under data/icons, one per
/// size it ships.
QIcon bundledAppIcon();

/// The program's icon as the tray shows it: greyed, with a warning sign at its lower right,
/// when the data are `stale`; with a dot at its upper right when new events are `unseen`. The
/// icon itself when neither.
QIcon markedAppIcon(bool stale, bool unseen);
