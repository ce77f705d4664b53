#pragma once

#include "reportinglistener.h"
#include "stdinreader.h"

#include "unisock/unisock.h"

/// `unisock-demo connect`: sends each line of standard input in text mode (UTF-8, CR LF) and
/// prints each line that comes back.
///
/// It ends with 0 once the input is over and everything was sent, when the peer closes the
/// connection, or with `expectEcho` as soon as as many lines came back as were sent. A peer that
/// closes earlier, and any failure, end it with 1.
class LineClient : public ReportingListener
{
    Q_OBJECT
public:
    explicit LineClient(bool expectEcho, QObject *parent = nullptr);

    /// Connects to `host` (a name or a dotted address) and `port`.
    void start(const QString &host, int port);

signals:
    void finished(int exitCode);

private:
    void Closing() override;
    void Connect() override;
    void SendComplete() override;
    void TextArrival(QString &text, int lineChange, bool ansi) override;
    void failed(const QString &message) override;

    void onLineRead(const QString &line);
    void onInputFinished();
    bool allSent() const { return m_inputDone && !m_sending; }
    void finishWhenEchoed();
    void finish(int exitCode);

    UniSock m_socket;
    StdinReader m_input;
    QString m_peer;
    bool m_expectEcho;
    bool m_connected = false;
    bool m_inputDone = false;
    bool m_sending = false;
    bool m_done = false;
    int m_linesSent = 0;
    int m_linesBack = 0;
};
