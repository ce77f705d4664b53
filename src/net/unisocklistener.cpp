/*
 * Defines the listener's destructor out of line, with default behaviour.
 */
#include "net/unisocklistener.h"

UniSockListener::~UniSockListener() = default;
