#pragma once

#include "listeningsocket.h"

#include <QObject>

/// `unisock-demo listen`: accepts any number of connections, each into an `EchoConnection`.
class EchoServer : public QObject
{
    Q_OBJECT
public:
    explicit EchoServer(QObject *parent = nullptr);

    /// Listens on `address` and `port` (0: the system chooses) and prints
    /// "listening ADDRESS:PORT". False when that failed; `finished` follows.
    bool start(const QString &address, int port);

signals:
    /// The server cannot go on.
    void finished(int exitCode);

private:
    void onConnectionRequested(int requestId);
    void onListenFailed(const QString &message);
    void onAcceptFailed(const QString &message);

    ListeningSocket m_listening;
    QString m_address;
    int m_port = 0;
};
