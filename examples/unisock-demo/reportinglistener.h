#pragma once

#include "unisock/unisocklistener.h"

#include <QObject>
#include <QStringList>

class UniSockError;

/// A listener that gathers what a `UniSock` object reports about a failure, the
/// `StatusChange(9)` and the `Error` raised right after it, and hands it on as one message from
/// the event loop, after the member or notification that failed has returned.
///
/// A failure without an error number carries no `Error` event; its message is then empty and
/// the subclass says what failed.
class ReportingListener : public QObject, public UniSockListener
{
    Q_OBJECT
public:
    explicit ReportingListener(QObject *parent = nullptr);

protected:
    /// Runs from the event loop once for the failures reported since the last call, with their
    /// descriptions ("Connection refused. (UniSock.WndProc, error 10061)"), possibly empty.
    virtual void failed(const QString &message) = 0;
    /// Reports an error a member threw the same way.
    void reportThrown(const UniSockError &error);
    /// Makes sure `failed` follows, also when the object reported nothing (a member that
    /// answered false without a report).
    void reportFailure();

    void StatusChange(int status) override;
    void Error(qint16 number, QString &description, int sCode, const QString &source,
               const QString &helpFile, int helpContext, bool &cancelDisplay) override;

private:
    void deliver();

    QStringList m_messages;
    bool m_scheduled = false;
};
