#pragma once

#include "reportinglistener.h"

#include "unisock/unisock.h"

/// A `UniSock` object listening on one address, handing each incoming connection on through
/// `connectionRequested`. Once it listens, a connection that cannot be accepted (out of
/// descriptors, say) is told through `acceptFailed`; the object goes on listening, and the
/// connection is taken as soon as it can be.
class ListeningSocket : public ReportingListener
{
    Q_OBJECT
public:
    explicit ListeningSocket(QObject *parent = nullptr);

    /// Binds to `address` and `port` (0: a port the system chooses) and listens. False when
    /// that failed; `listenFailed` follows from the event loop.
    bool listen(const QString &address, int port);
    /// The address and port listened on, as "127.0.0.1:5000".
    QString endpoint();
    /// Stops listening.
    void close();

signals:
    /// An incoming connection waits. A slot connected directly must call
    /// `UniSock::Accept(requestId)` on a closed object to take it; otherwise it is closed.
    void connectionRequested(int requestId);
    /// Listening failed; `message` tells why.
    void listenFailed(const QString &message);
    /// An incoming connection could not be accepted yet; `message` tells why. Still listening.
    void acceptFailed(const QString &message);

private:
    void ConnectionRequest(int requestId) override;
    void failed(const QString &message) override;

    UniSock m_socket;
    bool m_listening = false;
};
