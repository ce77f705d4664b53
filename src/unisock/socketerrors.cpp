/*
 * Maps socket error numbers to English texts, and POSIX errno values to those numbers, through two
 * constant tables that are searched front to back. socketErrorDescription finds a number's row in
 * kDescriptions and gives empty text when there is none. socketErrorFromErrno finds an errno's row
 * in kErrnoNumbers: 0 stays 0, and any errno the table lacks becomes
 * SocketError::SystemCallFailure. The tables share no state, but every nonzero number
 * kErrnoNumbers yields, and the fallback 10107, has a row in kDescriptions. So a translated errno
 * can go straight to socketErrorDescription to get its text; only 0 comes back empty.
 */
#include "unisock/socketerrors_p.h"

#include <algorithm>
#include <cerrno>
#include <iterator>

namespace {

// One row of the description table, pairing a socket or class error number with its fixed English
// text.
struct Description
{
    // Each number appears in one row only, so the first match found is the only one. Similar texts
    // under different numbers, such as 10102 and 10110, are separate rows.
    int number;
    // A string literal with static storage. It is read through QString::fromLatin1, so its bytes
    // are taken as Latin-1.
    const char *text;
};

// Every number that has a text; the numbers left out have none.
constexpr Description kDescriptions[] = {
    // General system and run-time errors.
    {6, "Specified event object handle is invalid."},
    {7, "Out of memory."},
    {8, "Insufficient memory available."},
    {87, "One or more parameters are invalid."},
    {380, "Invalid property value."},
    {383, "Property is read-only."},
    {394, "Property is write-only."},
    {995, "Overlapped operation aborted."},
    {996, "Overlapped I/O event object not in signaled state."},
    {997, "Overlapped operations will complete later."},
    // Socket errors.
    {10004, "Interrupted function call."},
    {10009, "File handle is not valid."},
    {10013, "Permission denied."},
    {10014, "Bad address."},
    {10022, "Invalid argument."},
    {10024, "Too many open files."},
    {10035, "Resource temporarily unavailable."},
    {10036, "Operation now in progress."},
    {10037, "Operation already in progress."},
    {10038, "Socket operation on nonsocket."},
    {10039, "Destination address required."},
    {10040, "Message too long."},
    {10041, "Protocol wrong type for socket."},
    {10042, "Bad protocol option."},
    {10043, "Protocol not supported."},
    {10044, "Socket type not supported."},
    {10045, "Operation not supported."},
    {10046, "Protocol family not supported."},
    {10047, "Address family not supported by protocol family."},
    {10048, "Address already in use."},
    {10049, "Cannot assign requested address."},
    {10050, "Network is down."},
    {10051, "Network is unreachable."},
    {10052, "Network dropped connection on reset."},
    {10053, "Software caused connection abort."},
    {10054, "Connection reset by peer."},
    {10055, "No buffer space available."},
    {10056, "Socket is already connected."},
    {10057, "Socket is not connected."},
    {10058, "Cannot send after socket shutdown."},
    {10059, "Too many references."},
    {10060, "Connection timed out."},
    {10061, "Connection refused."},
    {10062, "Cannot translate name."},
    {10063, "Name too long."},
    {10064, "Host is down."},
    {10065, "No route to host."},
    {10066, "Directory not empty."},
    {10067, "Too many processes."},
    {10068, "User quota exceeded."},
    {10069, "Disk quota exceeded."},
    {10070, "Stale file handle reference."},
    {10071, "Item is remote."},
    {10091, "Network subsystem is unavailable."},
    {10092, "Winsock.dll version out of range."},
    {10093, "Successful WSAStartup not yet performed."},
    {10101, "Graceful shutdown in progress."},
    {10102, "No more results."},
    {10103, "Call has been canceled."},
    {10104, "Procedure call table is invalid."},
    {10105, "Service provider is invalid."},
    {10106, "Service provider failed to initialize."},
    {10107, "System call failure."},
    {10108, "Service not found."},
    {10109, "Class type not found."},
    {10110, "No more results."},
    {10111, "Call was canceled."},
    {10112, "Database query was refused."},
    // Name service errors.
    {11001, "Host not found."},
    {11002, "Nonauthoritative host not found."},
    {11003, "This is a nonrecoverable error."},
    {11004, "Valid name, no data record of requested type."},
    // Quality-of-service codes.
    {11005, "QOS receivers."},
    {11006, "QOS senders."},
    {11007, "No QOS senders."},
    {11008, "QOS no receivers."},
    {11009, "QOS request confirmed."},
    {11010, "QOS admission error."},
    {11011, "QOS policy failure."},
    {11012, "QOS bad style."},
    {11013, "QOS bad object."},
    {11014, "QOS traffic control error."},
    {11015, "QOS generic error."},
    {11016, "QOS service type error."},
    {11017, "QOS flowspec error."},
    {11018, "Invalid QOS provider buffer."},
    {11019, "Invalid QOS filter style."},
    {11020, "Invalid QOS filter type."},
    {11021, "Incorrect QOS filter count."},
    {11022, "Invalid QOS object length."},
    {11023, "Incorrect QOS flow count."},
    {11024, "Unrecognized QOS object."},
    {11025, "Invalid QOS policy object."},
    {11026, "Invalid QOS flow descriptor."},
    {11027, "Invalid QOS provider-specific flowspec."},
    {11028, "Invalid QOS provider-specific filterspec."},
    {11029, "Invalid QOS shape discard mode object."},
    {11030, "Invalid QOS shaping rate object."},
    {11031, "Reserved policy QOS element type."},
    // The class's own numbers.
    {40006, "Wrong protocol or connection state for the requested transaction or request."},
    {40014,
     "The argument passed to a function was not in the correct format or in the specified range."},
    {40017, "Successful."},
    {40018, "Unsupported variant types."},
    {40020, "Invalid operation at current state."},
    {40021, "Argument is out of range."},
    {40026, "Wrong protocol for the requested transaction or request."},
};

// One row of the errno table: a POSIX errno value and the socket error number it is reported as.
struct ErrnoNumber
{
    // Some platforms define pairs such as EAGAIN and EWOULDBLOCK, or EOPNOTSUPP and ENOTSUP, as
    // the same value. Both rows of each pair give the same number, so whichever one matches first,
    // the result is the same.
    int errnoValue;
    // More than one errno can share a number. EACCES and EPERM both give 10013, and ENOBUFS and
    // ENOMEM both give 10055, so the mapping cannot be reversed.
    int number;
};

// The {0, 0} row keeps success as 0, so a caller can pass errno straight through without testing
// it first. Without that row, 0 would fall through to SystemCallFailure.
constexpr ErrnoNumber kErrnoNumbers[] = {
    {0, 0},
    {EINTR, 10004},
    // Every descriptor the class calls with is a socket or none at all: a call without one is
    // a socket operation on something that is no socket.
    {EBADF, 10038},
    {EACCES, 10013},
    {EPERM, 10013},
    {EFAULT, 10014},
    {EINVAL, 10022},
    {EMFILE, 10024},
    {ENFILE, 10024},
    {EAGAIN, 10035},
    {EWOULDBLOCK, 10035},
    {EINPROGRESS, 10036},
    {EALREADY, 10037},
    {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},
    {ENOTSUP, 10045},
    {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},
    {ENETUNREACH, 10051},
    {ENETRESET, 10052},
    {ECONNABORTED, 10053},
    {ECONNRESET, 10054},
    {ENOBUFS, 10055},
    {ENOMEM, 10055},
    {EISCONN, 10056},
    {ENOTCONN, 10057},
    // The class never shuts a connection down for sending, so a broken pipe is always the
    // peer's doing: its reset of the connection.
    {EPIPE, 10054},
    {ESHUTDOWN, 10058},
    {ETOOMANYREFS, 10059},
    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},
    {ELOOP, 10062},
    {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
    {ENOTEMPTY, 10066},
    {EUSERS, 10068},
    {EDQUOT, 10069},
    {ESTALE, 10070},
    {EREMOTE, 10071},
    {ECANCELED, 10103},
};

} // namespace

QString socketErrorDescription(int number)
{
    // A linear scan over about 110 rows. It stops at the first row whose number equals the
    // argument.
    const auto row = std::find_if(std::begin(kDescriptions), std::end(kDescriptions),
                                  [number](const Description &d) { return d.number == number; });
    // A number with no row, such as 0 or 40019, gives an empty QString rather than a placeholder
    // text. Callers can therefore test isEmpty() to choose a text of their own.
    return row == std::end(kDescriptions) ? QString() : QString::fromLatin1(row->text);
}

// Takes an errno value, normally read right after a failed system call, and returns the matching
// socket error number.
int socketErrorFromErrno(int errnoValue)
{
    // Worked example: EAGAIN gives 10035 (WouldBlock), and EPIPE gives 10054. An errno missing
    // from the table, such as ENOENT, finds no row and gives 10107.
    const auto row =
        std::find_if(std::begin(kErrnoNumbers), std::end(kErrnoNumbers),
                     [errnoValue](const ErrnoNumber &e) { return e.errnoValue == errnoValue; });
    // A system call that failed in a way the table has no number for.
    return row == std::end(kErrnoNumbers) ? SocketError::SystemCallFailure : row->number;
}
