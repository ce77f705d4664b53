#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// The bytes a TCP object has queued and not yet sent, kept in pieces. A large array handed to
// `append` stays a piece of its own, shared with the caller rather than copied; small ones, and
// text written in place (`appendInPlace`), are gathered at the end of a piece made for them. A
// write takes the pieces at the front all at once (`front`, a gathering write), and `drop` removes
// what it sent.
class SendQueue
{
public:
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    void clear();

    void append(const QByteArray &bytes);
    // Runs `write` on the piece small sends are gathered in; it appends to it. Answers how many
    // bytes it added.
    template <typename Write> qsizetype appendInPlace(Write &&write)
    {
        QByteArray &piece = gatheringPiece();
        const qsizetype before = piece.size();
        write(piece);
        const qsizetype added = piece.size() - before;
        m_size += added;
        if (piece.isEmpty())
            dropGatheringPiece();
        return added;
    }

    // Views of the bytes at the front, in order, in at most `max` pieces; answers how many.
    int front(QByteArrayView *views, int max) const;
    // Removes `count` bytes, at most size(), from the front.
    void drop(qsizetype count);

private:
    QByteArray &gatheringPiece();
    void dropGatheringPiece();

    QList<QByteArray> m_pieces;
    // Bytes at the front of the first piece that went out already.
    qsizetype m_sent = 0;
    qsizetype m_size = 0;
    // The last piece is the one small sends are gathered in.
    bool m_lastGathers = false;
};
