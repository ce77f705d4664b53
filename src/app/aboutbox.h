#pragma once

#include <QString>

class QWidget;

/// The text of "Informazioni su Tremoria", as rich text: what the program is, its version and
/// licence, and the credit each source of what it shows asks for: the events of `service`,
/// the map's outline and tiles, the libraries the maps are drawn with.
QString aboutText(const QString &version, const QString &service);

/// Shows "Informazioni su Tremoria" over `parent`, without waiting for it to close.
void showAbout(QWidget *parent, const QString &version, const QString &service);

/// A window of the program's own showing the help text of the file `path` ("Aiuto.txt"), for a
/// desktop that has no program for text files; a file that cannot be read is said so in it.
void showHelpWindow(QWidget *parent, const QString &path);
