#pragma once

#include <QString>

/// Receives the events of a `UniSock` object.
///
/// Events are raised synchronously, on the object's thread, from the method that caused them
/// or from the object's notification handling. A handler may call back into the object: take
/// data in `DataArrival`, call `Accept` in `ConnectionRequest`, close the object or delete it.
/// Parameters passed by reference may be changed by the handler. Handlers should not throw:
/// an exception that leaves a handler raised from the event loop is logged and dropped.
///
/// Every handler does nothing by default; override those of interest.
class UniSockListener
{
public:
    virtual ~UniSockListener();

    /// The peer ended its side of the connection. It may still read: what is queued for it,
    /// and what this handler sends, goes out first; then the object closes its socket
    /// (`StatusChange` 8 and 0).
    virtual void Closing() {}
    /// The connection is established (after a connect, or after `Accept`).
    virtual void Connect() {}
    /// A listening object holds an incoming connection. Call `Accept(requestId)` on a closed
    /// object during this event to take it; otherwise it is closed when the event returns.
    virtual void ConnectionRequest(int /*requestId*/) {}
    /// Bytes arrived in raw-byte mode; `bytesTotal` is the number this arrival added.
    virtual void DataArrival(int /*bytesTotal*/) {}
    /// An asynchronous failure, right after `StatusChange(9)`. Set `cancelDisplay` to false to
    /// have the failure shown: through the error display hook when one is set (see `UniSock`),
    /// else in a message box in a program with windows that links the library's widgets part
    /// (tremoria_unisock_widgets), else as a line on standard error.
    virtual void Error(qint16 /*number*/, QString & /*description*/, int /*sCode*/,
                       const QString & /*source*/, const QString & /*helpFile*/,
                       int /*helpContext*/, bool & /*cancelDisplay*/)
    {
    }
    /// The send queue is empty.
    virtual void SendComplete() {}
    /// Part of the send queue went out.
    virtual void SendProgress(int /*bytesSent*/, int /*bytesRemaining*/) {}
    /// The state changed to `status`; 9 reports a failure and leaves the stored state as it was.
    virtual void StatusChange(int /*status*/) {}
    /// A line arrived in text mode.
    virtual void TextArrival(QString & /*text*/, int /*lineChange*/, bool /*ansi*/) {}
};
