/*
 * Defines the plugins' log category, in which info messages and above show by default.
 */
#include "plugins/pluginslog.h"

Q_LOGGING_CATEGORY(lcPlugins, "tremoria.plugins", QtInfoMsg)
