#pragma once

#include "listeningsocket.h"
#include "reportinglistener.h"

#include "unisock/unisock.h"

#include <QFile>

/// `unisock-demo receive`: listens, takes the first connection in raw-byte mode and writes
/// every byte it brings to a file until the peer closes. Later connections are refused.
class FileReceiver : public ReportingListener
{
    Q_OBJECT
public:
    explicit FileReceiver(QObject *parent = nullptr);

    /// Creates (or empties) the file at `path`, listens on `address` and `port` (0: the system
    /// chooses) and prints "listening ADDRESS:PORT". False, with a message, when the file
    /// cannot be written; otherwise `finished` follows.
    bool start(const QString &address, int port, const QString &path);

signals:
    void finished(int exitCode);

private:
    void Closing() override;
    void DataArrival(int bytesTotal) override;
    void failed(const QString &message) override;

    void onConnectionRequested(int requestId);
    void onListenFailed(const QString &message);
    void onAcceptFailed(const QString &message);
    void finish(int exitCode);

    ListeningSocket m_listening;
    UniSock m_socket;
    QFile m_file;
    QString m_endpoint;
    qint64 m_received = 0;
    bool m_accepted = false;
    bool m_done = false;
};
