#include "unisock/unisocklistener.h"

UniSockListener::~UniSockListener() = default;
