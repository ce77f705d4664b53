#pragma once

#include <QtGlobal>

// What a UniSockDispatcher delivers to: the object whose sockets it watches. The dispatcher
// knows the object only through this interface; the object is the one that drives the
// dispatcher.
class SocketNotificationReceiver
{
public:
    // The notification codes, one per kind of readiness of a socket.
    enum Code
    {
        ReadCode = 1,
        WriteCode = 2,
        AcceptCode = 8,
        ConnectCode = 16,
        CloseCode = 32
    };

    // One notification for the socket `fd`, in a turn of the event loop of its own: a code and
    // a socket error number (0 = success).
    virtual void socketNotification(int fd, int code, int error) = 0;
    // The end of the host lookup `id`: a socket error number (0 = success) and, on success, the
    // first IPv4 address found, in network byte order.
    virtual void lookupFinished(int id, int error, quint32 address) = 0;

protected:
    // Never deleted through this interface.
    ~SocketNotificationReceiver() = default;
};
