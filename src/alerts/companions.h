#pragma once

#include <QString>

/// The folder of the companion programs, ending with "/": $ProgramFiles/OrvaneUtility/, or
/// the OrvaneUtility folder of the installation the program runs from when ProgramFiles is not
/// set.
QString defaultUtilityFolder();

/// True when `folder` holds a file named exactly `fileName`, letter case included.
bool companionPresent(const QString &folder, const QString &fileName);

/// The most characters one argument of a companion program takes.
inline constexpr int kMaxCompanionArgument = 4096;

/// `text` as a companion program receives it: without NUL and the other control characters,
/// which would cut it or reach the program as commands, and cut to kMaxCompanionArgument
/// characters, never inside a character.
QString companionArgument(const QString &text);
