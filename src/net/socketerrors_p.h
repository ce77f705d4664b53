#pragma once

#include <QString>

// The error numbers of the socket class and the texts that describe them.

/// The description of `number`, or empty text for a number the table does not know.
QString socketErrorDescription(int number);

/// The socket error number (10004..10112) for a POSIX `errno` value; 0 for 0.
int socketErrorFromErrno(int errnoValue);

/// The name service number (11001..11004) for a getaddrinfo/getnameinfo result, or the socket
/// error of `errnoValue` when the resolver reports a system error.
int socketErrorFromLookup(int lookupResult, int errnoValue);
