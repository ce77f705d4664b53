#include "unisocklistener.h"

UniSockListener::~UniSockListener() = default;
