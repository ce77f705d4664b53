#pragma once

#include <QString>

// The error numbers of the socket class and the texts that describe them.

// The socket error numbers the class's code produces or looks for by name.
namespace SocketError {

inline constexpr int Interrupted = 10004;
// Out of descriptors, for the process or for the whole system.
inline constexpr int TooManyOpenFiles = 10024;
inline constexpr int WouldBlock = 10035;
inline constexpr int InProgress = 10036;
inline constexpr int NotASocket = 10038;
inline constexpr int AddressFamilyNotSupported = 10047;
inline constexpr int AddressNotAvailable = 10049;
inline constexpr int NoBufferSpace = 10055;
inline constexpr int AlreadyConnected = 10056;
inline constexpr int SystemCallFailure = 10107;
// The name service.
inline constexpr int HostNotFound = 11001;
// No answer yet, as from a name server that did not answer: worth trying again.
inline constexpr int TryAgain = 11002;
inline constexpr int NoRecovery = 11003;
// The name exists, without an address of the kind asked for.
inline constexpr int NoData = 11004;

} // namespace SocketError

// The class's own numbers for misuse, thrown to the caller as UniSockError.
namespace MisuseError {

// Wrong protocol or connection state for the requested transaction or request.
inline constexpr int WrongProtocolOrState = 40006;
// An argument in the wrong format or out of its range.
inline constexpr int InvalidArgument = 40014;
// A value type the class cannot send or produce.
inline constexpr int UnsupportedType = 40018;
// Invalid operation at the current state.
inline constexpr int InvalidInState = 40020;

} // namespace MisuseError

/// The description of `number`, or empty text for a number the table does not know.
QString socketErrorDescription(int number);

/// The socket error number (10004..10112) for a POSIX `errno` value; 0 for 0.
int socketErrorFromErrno(int errnoValue);
