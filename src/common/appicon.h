#pragma once

class QIcon;

/// The program's icon: "tremoria" from the desktop's icon theme where it is installed,
/// otherwise the icon built into the program (bundledAppIcon()).
QIcon appIcon();

/// The icon built into the program: the PNGs of the hicolor tree under data/icons, one per
/// size it ships.
QIcon bundledAppIcon();
