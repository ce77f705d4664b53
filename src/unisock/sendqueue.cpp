#include "unisock/sendqueue_p.h"

#include <algorithm>

namespace {

// An array at least this large is queued as it is; a smaller one is copied into the gathering
// piece, where it costs less than a piece of its own in every write.
constexpr qsizetype kOwnPieceSize = 4096;

} // namespace

void SendQueue::clear()
{
    m_pieces.clear();
    m_sent = 0;
    m_size = 0;
    m_lastGathers = false;
}

void SendQueue::append(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    if (bytes.size() >= kOwnPieceSize) {
        m_pieces.append(bytes);
        m_size += bytes.size();
        m_lastGathers = false;
        return;
    }
    appendInPlace([&bytes](QByteArray &piece) { piece.append(bytes); });
}

int SendQueue::front(QByteArrayView *views, int max) const
{
    int count = 0;
    for (qsizetype i = 0; i < m_pieces.size() && count < max; ++i) {
        const QByteArrayView piece = QByteArrayView(m_pieces.at(i)).sliced(i == 0 ? m_sent : 0);
        if (!piece.isEmpty())
            views[count++] = piece;
    }
    return count;
}

void SendQueue::drop(qsizetype count)
{
    count = std::min(count, m_size);
    m_size -= count;
    while (count > 0) {
        const qsizetype left = m_pieces.first().size() - m_sent;
        if (count < left) {
            m_sent += count;
            break;
        }
        count -= left;
        m_pieces.removeFirst();
        m_sent = 0;
    }
    if (m_pieces.isEmpty()) {
        m_lastGathers = false;
    } else if (m_sent > 0 && m_pieces.size() == 1 && m_lastGathers) {
        // The gathering piece gives up the bytes that went: what is gathered next goes after the
        // rest, not after them.
        m_pieces.first().remove(0, m_sent);
        m_sent = 0;
    }
}

QByteArray &SendQueue::gatheringPiece()
{
    if (!m_lastGathers) {
        m_pieces.append(QByteArray());
        m_lastGathers = true;
    }
    return m_pieces.last();
}

void SendQueue::dropGatheringPiece()
{
    m_pieces.removeLast();
    m_lastGathers = false;
}
