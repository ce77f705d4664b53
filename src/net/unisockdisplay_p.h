#pragma once

#include "net/unisock.h"

// How a program with windows shows an uncancelled Error when no hook of its own is set: the
// widgets part of the library (unisockmessagebox.cpp) registers a message box here when it is
// linked in. It is used only while a QApplication exists; otherwise the line on standard error
// stays.
void registerWindowedErrorDisplay(UniSock::ErrorDisplayHook display);
