/*
 * Converts between dotted text and the network-order address through inet_aton and inet_ntop, so
 * the stored value is s_addr unchanged.
 */
#include "unisock/ipv4address_p.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace Ipv4Address {

bool parseDotted(const QString &text, quint32 &address)
{
    in_addr parsed{};
    // inet_aton also takes short forms: "10.1" gives 10.0.0.1.
    if (text.isEmpty() || ::inet_aton(text.toLatin1().constData(), &parsed) == 0)
        return false;
    address = parsed.s_addr;
    return true;
}

QString dotted(quint32 address)
{
    in_addr value{};
    value.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &value, text, sizeof text);
    return QString::fromLatin1(text);
}

} // namespace Ipv4Address
