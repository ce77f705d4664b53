#pragma once

#include "reportinglistener.h"

#include "unisock/unisock.h"

#include <QFile>

/// `unisock-demo send`: sends a file as raw bytes over one connection and closes it.
///
/// The file is read in chunks while it goes out, never whole: a new chunk is queued whenever
/// less than one chunk waits in the object's send queue. Progress goes to standard error in
/// steps of a tenth.
class FileSender : public ReportingListener
{
    Q_OBJECT
public:
    explicit FileSender(QObject *parent = nullptr);

    /// Opens the file at `path` and connects to `host` and `port`. False, with a message, when
    /// the file cannot be opened; otherwise `finished` follows.
    bool start(const QString &host, int port, const QString &path);

signals:
    void finished(int exitCode);

private:
    void Closing() override;
    void Connect() override;
    void SendComplete() override;
    void SendProgress(int bytesSent, int bytesRemaining) override;
    void failed(const QString &message) override;

    void refill();
    bool allSent() const { return m_file.atEnd() && m_sent == m_queued; }
    void finishWhenSent();
    void closeAndFinish();
    void finish(int exitCode);

    UniSock m_socket;
    QFile m_file;
    QString m_peer;
    qint64 m_size = 0;
    qint64 m_queued = 0;
    qint64 m_sent = 0;
    qint64 m_reportedTenth = 0;
    bool m_connected = false;
    bool m_refilling = false;
    bool m_finishing = false;
    bool m_done = false;
};
