#pragma once

#include <QString>

/// The folder of the companion programs, ending with "/": $ProgramFiles/OrvaneUtility/, or
/// the OrvaneUtility folder of the installation when ProgramFiles is not set.
QString defaultUtilityFolder();

/// True when `folder` holds a file named exactly `fileName`, letter case included.
bool companionPresent(const QString &folder, const QString &fileName);
