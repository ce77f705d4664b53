/*
 * Defines the desktop log category, showing info messages and above unless configured otherwise.
 */
#include "desktop/desktoplog.h"

Q_LOGGING_CATEGORY(lcDesktop, "tremoria.desktop", QtInfoMsg)
