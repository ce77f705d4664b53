#include "stdinreader.h"

#include <QSocketNotifier>

#include <cerrno>
#include <unistd.h>

StdinReader::StdinReader(QObject *parent) : QObject(parent) {}

void StdinReader::start()
{
    if (m_notifier)
        return;
    m_notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StdinReader::onReadable);
}

void StdinReader::onReadable()
{
    // One read per notification: it does not block, as the descriptor reported readiness.
    char buffer[65536];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n <= 0) {
        finish();
        return;
    }
    m_pending.append(buffer, static_cast<int>(n));
    int start = 0;
    for (int end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n', start)) {
        int length = end - start;
        if (length > 0 && m_pending.at(end - 1) == '\r')
            --length;
        const QString line = QString::fromUtf8(m_pending.constData() + start, length);
        start = end + 1;
        emit lineRead(line);
    }
    m_pending.remove(0, start);
}

void StdinReader::finish()
{
    m_notifier->setEnabled(false);
    if (!m_pending.isEmpty()) {
        if (m_pending.endsWith('\r'))
            m_pending.chop(1);
        const QString line = QString::fromUtf8(m_pending);
        m_pending.clear();
        emit lineRead(line);
    }
    emit finished();
}
