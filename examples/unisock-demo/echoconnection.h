#pragma once

#include "reportinglistener.h"

#include "unisock/unisock.h"

/// One connection of the echo server, taken over in text mode: every line that arrives is
/// printed and sent back with the line separator it came with. While too many echoes wait for a
/// peer that does not read them, no more lines are read from it. The object deletes itself when
/// its socket has closed: after the peer's end, once every echo has gone out, or on a failure.
class EchoConnection : public ReportingListener
{
    Q_OBJECT
public:
    explicit EchoConnection(QObject *parent = nullptr);

    /// Takes over the incoming connection that the listening object `requestId` holds; call it
    /// during that object's `ConnectionRequest`.
    void accept(int requestId);

private:
    void Closing() override;
    void Connect() override;
    void StatusChange(int status) override;
    void TextArrival(QString &text, int lineChange, bool ansi) override;
    void failed(const QString &message) override;

    UniSock m_socket;
    QString m_peer = QStringLiteral("incoming connection");
};
