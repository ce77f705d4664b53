#include "lineclient.h"
#include "output.h"

#include "unisock/unisockerror.h"

LineClient::LineClient(bool expectEcho, QObject *parent)
    : ReportingListener(parent), m_expectEcho(expectEcho)
{
    m_socket.setListener(this);
    m_socket.setMode(1);
    connect(&m_input, &StdinReader::lineRead, this, &LineClient::onLineRead);
    connect(&m_input, &StdinReader::finished, this, &LineClient::onInputFinished);
}

void LineClient::start(const QString &host, int port)
{
    m_peer = QStringLiteral("%1:%2").arg(host).arg(port);
    try {
        if (m_socket.Connect(host, port))
            return;
    } catch (const UniSockError &error) {
        reportThrown(error);
    }
    reportFailure();
}

void LineClient::Closing()
{
    if (!allSent()) {
        Output::error(m_peer + QStringLiteral(" closed the connection before all input was sent"));
        finish(1);
    } else if (m_expectEcho && m_linesBack < m_linesSent) {
        Output::error(QStringLiteral("%1 closed the connection after %2 of %3 lines came back")
                          .arg(m_peer)
                          .arg(m_linesBack)
                          .arg(m_linesSent));
        finish(1);
    } else {
        finish(0);
    }
}

void LineClient::Connect()
{
    m_connected = true;
    // Input is read only now: text sent before the connection is up would be lost.
    m_input.start();
}

void LineClient::SendComplete()
{
    m_sending = false;
    finishWhenEchoed();
}

void LineClient::TextArrival(QString &text, int /*lineChange*/, bool /*ansi*/)
{
    Output::line(text);
    ++m_linesBack;
    finishWhenEchoed();
}

void LineClient::failed(const QString &message)
{
    const QString reason = message.isEmpty() ? QStringLiteral("failed") : message;
    if (m_connected)
        Output::error(QStringLiteral("connection to %1 failed: %2").arg(m_peer, reason));
    else
        Output::error(QStringLiteral("cannot connect to %1: %2").arg(m_peer, reason));
    finish(1);
}

void LineClient::onLineRead(const QString &line)
{
    if (m_done)
        return;
    ++m_linesSent;
    // SendComplete may come before SendText returns.
    m_sending = true;
    if (!m_socket.SendText(line))
        m_sending = false;
}

void LineClient::onInputFinished()
{
    m_inputDone = true;
    finishWhenEchoed();
}

void LineClient::finish(int exitCode)
{
    if (m_done)
        return;
    m_done = true;
    m_socket.CloseSocket();
    emit finished(exitCode);
}

void LineClient::finishWhenEchoed()
{
    if (m_expectEcho && allSent() && m_linesBack >= m_linesSent)
        finish(0);
}
