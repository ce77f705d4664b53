#include "common/appicon.h"

#include <QDirIterator>
#include <QIcon>

// The PNGs are compiled into this static library, whose resource initialiser no one calls by
// name; without this reference the linker would leave it out of the program. Defined outside
// any namespace, as Q_INIT_RESOURCE requires.
static void registerIcons()
{
    Q_INIT_RESOURCE(icons);
}

QIcon appIcon()
{
    return QIcon::fromTheme(QStringLiteral("tremoria"), bundledAppIcon());
}

QIcon bundledAppIcon()
{
    // Made once: the window, the tray and the map windows all ask for it.
    static const QIcon icon = [] {
        registerIcons();
        QIcon icon;
        // Each file is added at the size its image has; the resource holds one per size. They
        // lie outside ":/icons", which Qt searches as an icon theme folder: there the built-in
        // copies would answer for the theme in place of the files installed with the program.
        QDirIterator files(QStringLiteral(":/appicon/hicolor"), {QStringLiteral("tremoria.png")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext())
            icon.addFile(files.next());
        return icon;
    }();
    return icon;
}
