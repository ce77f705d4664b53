#include "filesender.h"
#include "output.h"

#include "unisock/unisockerror.h"

#include <QVariant>

namespace {

constexpr qint64 kChunk = 1024 * 1024;

} // namespace

FileSender::FileSender(QObject *parent) : ReportingListener(parent)
{
    m_socket.setListener(this);
}

bool FileSender::start(const QString &host, int port, const QString &path)
{
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        Output::error(QStringLiteral("cannot read %1: %2").arg(path, m_file.errorString()));
        return false;
    }
    m_size = m_file.size();
    m_peer = QStringLiteral("%1:%2").arg(host).arg(port);
    try {
        if (m_socket.Connect(host, port))
            return true;
    } catch (const UniSockError &error) {
        reportThrown(error);
    }
    reportFailure();
    return true;
}

void FileSender::Closing()
{
    if (allSent()) {
        finish(0);
        return;
    }
    Output::error(QStringLiteral("%1 closed the connection after %2 of %3 bytes")
                      .arg(m_peer)
                      .arg(m_sent)
                      .arg(m_size));
    finish(1);
}

void FileSender::Connect()
{
    m_connected = true;
    refill();
}

void FileSender::SendComplete()
{
    refill();
}

void FileSender::SendProgress(int bytesSent, int /*bytesRemaining*/)
{
    m_sent += bytesSent;
    if (m_size > 0 && m_sent * 10 / m_size > m_reportedTenth) {
        m_reportedTenth = m_sent * 10 / m_size;
        Output::note(QStringLiteral("sent %1 of %2 bytes").arg(m_sent).arg(m_size));
    }
    refill();
}

void FileSender::failed(const QString &message)
{
    const QString reason = message.isEmpty() ? QStringLiteral("failed") : message;
    if (m_connected)
        Output::error(QStringLiteral("sending to %1 failed: %2").arg(m_peer, reason));
    else
        Output::error(QStringLiteral("cannot connect to %1: %2").arg(m_peer, reason));
    finish(1);
}

// SendData of a chunk this large sends at once what the system takes and may raise SendProgress
// and SendComplete before it returns; their calls back into here find m_refilling set and leave
// the queueing to the loop below, which looks at the counts again after every chunk.
void FileSender::refill()
{
    if (m_refilling || m_done || m_finishing)
        return;
    m_refilling = true;
    while (!m_file.atEnd() && m_queued - m_sent < kChunk) {
        const QByteArray chunk = m_file.read(kChunk);
        if (chunk.isEmpty()) {
            Output::error(
                QStringLiteral("cannot read %1: %2").arg(m_file.fileName(), m_file.errorString()));
            m_refilling = false;
            finish(1);
            return;
        }
        // Counted first: everything may go out, and be reported, inside SendData.
        m_queued += chunk.size();
        try {
            m_socket.SendData(QVariant(chunk));
        } catch (const UniSockError &error) {
            reportThrown(error);
            break;
        }
    }
    m_refilling = false;
    finishWhenSent();
}

void FileSender::finishWhenSent()
{
    if (!allSent() || m_finishing || m_done)
        return;
    // Closed from the event loop, not from inside the object's own send handling.
    m_finishing = true;
    QMetaObject::invokeMethod(this, &FileSender::closeAndFinish, Qt::QueuedConnection);
}

void FileSender::closeAndFinish()
{
    if (m_done)
        return;
    Output::note(QStringLiteral("sent %1 bytes to %2").arg(m_sent).arg(m_peer));
    finish(0);
}

void FileSender::finish(int exitCode)
{
    if (m_done)
        return;
    m_done = true;
    m_socket.CloseSocket();
    emit finished(exitCode);
}
