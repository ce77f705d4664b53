/*
 * Defines lcNet; by default it passes info messages and above.
 */
#include "unisock/netlog.h"

Q_LOGGING_CATEGORY(lcNet, "tremoria.net", QtInfoMsg)
