/*
 * Receives one file over one connection. start opens the output file and starts listening. The
 * first connection request is accepted into m_socket, after which the listener is closed. Each
 * DataArrival appends the bytes to the file, and the peer's close flushes the file and ends with
 * finish(0). Every error path ends in finish(), which closes the socket, listener and file once
 * and emits finished(). m_accepted and m_done turn away later connections and repeated endings.
 */
#include "filereceiver.h"
#include "output.h"

#include "unisock/unisockerror.h"

#include <QVariant>

FileReceiver::FileReceiver(QObject *parent) : ReportingListener(parent)
{
    m_socket.setListener(this);
    connect(&m_listening, &ListeningSocket::connectionRequested, this,
            &FileReceiver::onConnectionRequested);
    connect(&m_listening, &ListeningSocket::listenFailed, this, &FileReceiver::onListenFailed);
    connect(&m_listening, &ListeningSocket::acceptFailed, this, &FileReceiver::onAcceptFailed);
}

bool FileReceiver::start(const QString &address, int port, const QString &path)
{
    m_file.setFileName(path);
    // Truncate empties an existing file before any connection, even if nothing ever arrives.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Output::error(QStringLiteral("cannot write %1: %2").arg(path, m_file.errorString()));
        return false;
    }
    m_endpoint = QStringLiteral("%1:%2").arg(address).arg(port);
    // A listen failure is not returned here but reported through listenFailed, so start still
    // returns true. m_endpoint keeps the requested address for that message and is replaced by the
    // listener's real endpoint on success, as when port 0 was asked for.
    if (m_listening.listen(address, port)) {
        m_endpoint = m_listening.endpoint();
        Output::line(QStringLiteral("listening ") + m_endpoint);
    }
    return true;
}

void FileReceiver::Closing()
{
    // Bytes may still sit in QFile's buffer, so a failed flush counts as a failed transfer.
    if (!m_file.flush()) {
        Output::error(
            QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString()));
        finish(1);
        return;
    }
    Output::note(QStringLiteral("received %1 bytes").arg(m_received));
    finish(0);
}

void FileReceiver::DataArrival(int /*bytesTotal*/)
{
    QVariant data = QByteArray();
    try {
        // false from GetData means there is nothing to write this time.
        if (!m_socket.GetData(data))
            return;
    } catch (const UniSockError &error) {
        reportThrown(error);
        return;
    }
    const QByteArray bytes = data.toByteArray();
    // A short write stops the transfer with exit code 1 rather than leaving a gap in the file.
    if (m_file.write(bytes) != bytes.size()) {
        Output::error(
            QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString()));
        finish(1);
        return;
    }
    // The count covers only bytes written to the file; it is printed when the peer closes.
    m_received += bytes.size();
}

void FileReceiver::failed(const QString &message)
{
    Output::error(QStringLiteral("receiving failed: %1")
                      .arg(message.isEmpty() ? QStringLiteral("the connection failed") : message));
    finish(1);
}

void FileReceiver::onConnectionRequested(int requestId)
{
    // Once a connection has been taken, or the receiver has finished, further requests are left
    // untaken.
    if (m_accepted || m_done)
        return; // not taken: closed when the event returns
    m_accepted = true;
    try {
        m_socket.Accept(requestId);
    } catch (const UniSockError &error) {
        reportThrown(error);
    }
    // No more connections; the listening object is closed once its event has returned.
    QMetaObject::invokeMethod(&m_listening, &ListeningSocket::close, Qt::QueuedConnection);
}

void FileReceiver::onListenFailed(const QString &message)
{
    // After finish the listener is closed on purpose, so a late failure report is ignored.
    if (m_done)
        return;
    Output::error(QStringLiteral("cannot listen on %1: %2")
                      .arg(m_endpoint, message.isEmpty() ? QStringLiteral("failed") : message));
    finish(1);
}

void FileReceiver::onAcceptFailed(const QString &message)
{
    // The sender waits meanwhile; its connection is taken once it can be.
    Output::error(QStringLiteral("cannot accept the connection on %1 for now: %2; still listening")
                      .arg(m_endpoint, message));
}

void FileReceiver::finish(int exitCode)
{
    // Several paths can reach finish, such as a write error followed by Closing; only the first
    // exit code is emitted.
    if (m_done)
        return;
    m_done = true;
    m_socket.CloseSocket();
    m_listening.close();
    m_file.close();
    emit finished(exitCode);
}
