#pragma once

#include "unisock/unisock.h"

// Where an uncancelled Error is shown: the hook a program set with UniSock::setErrorDisplayHook;
// else, while a QApplication exists, the display of the widgets part; else a line
// "<source>: <description>" on standard error.
void showSocketError(const QString &description, const QString &source);

// How a program with windows shows an uncancelled Error when no hook of its own is set: the
// widgets part of the library (unisockmessagebox.cpp) registers a message box here when it is
// linked in. It is used only while a QApplication exists; otherwise the line on standard error
// stays.
void registerWindowedErrorDisplay(UniSock::ErrorDisplayHook display);
