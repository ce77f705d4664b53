#pragma once

#include <QString>

// IPv4 addresses as the socket class keeps them: 32-bit values in network byte order, read from
// and written as dotted text. Pure conversions, without a call to the system.
namespace Ipv4Address {

// Every interface of this computer, and the value a failed address look-up gives.
inline constexpr quint32 kAny = 0;
inline constexpr quint32 kInvalid = 0xffffffffu;

// Reads dotted text ("a.b.c.d" and its shorter forms) as an address; false for other text.
bool parseDotted(const QString &text, quint32 &address);
// "a.b.c.d".
QString dotted(quint32 address);

} // namespace Ipv4Address
