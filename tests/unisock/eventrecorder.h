/*
 * Each listener callback becomes one line appended to `events` in the order it arrives, so a test
 * can compare a whole sequence with one QCOMPARE. A hook runs after its line is added, so a hook
 * that reads `events` already finds its own event there. Error, SendComplete and SendProgress have
 * no hook; Error answers the object through its out parameter instead.
 */
#pragma once

#include "unisock/unisocklistener.h"

#include <QStringList>

#include <functional>

// Writes down every event of the objects it listens to, as one line each ("StatusChange 7",
// "Error 10061 UniSock.WndProc Connection refused.", "TextArrival ab 1 0" with the ANSI flag as
// 0 or 1), and runs the test's own step for an event
// when one is set.
class EventRecorder : public UniSockListener
{
public:
    QStringList events;
    // The value Error writes back through `cancelDisplayOut`. Every error is cancelled unless a
    // test sets this to false.
    bool cancelDisplay = true;
    std::function<void(int)> onConnectionRequest;
    std::function<void()> onConnect;
    std::function<void()> onClosing;
    std::function<void(int)> onDataArrival;
    std::function<void(int)> onStatusChange;
    std::function<void(const QString &)> onTextArrival;

    void Closing() override
    {
        events << QStringLiteral("Closing");
        if (onClosing)
            onClosing();
    }
    void Connect() override
    {
        events << QStringLiteral("Connect");
        if (onConnect)
            onConnect();
    }
    void ConnectionRequest(int requestId) override
    {
        events << QStringLiteral("ConnectionRequest");
        if (onConnectionRequest)
            onConnectionRequest(requestId);
    }
    void DataArrival(int bytesTotal) override
    {
        events << QStringLiteral("DataArrival %1").arg(bytesTotal);
        if (onDataArrival)
            onDataArrival(bytesTotal);
    }
    void Error(qint16 number, QString &description, int sCode, const QString &source,
               const QString &helpFile, int helpContext, bool &cancelDisplayOut) override
    {
        // The number comes first, then the source, then the description, because the two-string
        // arg fills %2 and %3 in that order.
        events << QStringLiteral("Error %1 %2 %3").arg(number).arg(source, description);
        // An extra line appears whenever any help field is set, so an expected list holding only
        // the Error line then fails.
        if (sCode != 0 || !helpFile.isEmpty() || helpContext != 0)
            events << QStringLiteral("Error with help fields set");
        // The incoming flag is checked before it is overwritten, so an error that arrives with
        // CancelDisplay already false leaves its own line.
        if (!cancelDisplayOut)
            events << QStringLiteral("Error raised with CancelDisplay false");
        cancelDisplayOut = cancelDisplay;
    }
    void SendComplete() override { events << QStringLiteral("SendComplete"); }
    void SendProgress(int bytesSent, int bytesRemaining) override
    {
        events << QStringLiteral("SendProgress %1 %2").arg(bytesSent).arg(bytesRemaining);
    }
    void StatusChange(int status) override
    {
        events << QStringLiteral("StatusChange %1").arg(status);
        if (onStatusChange)
            onStatusChange(status);
    }
    // `text` and `ansi` are only written down or passed on here; the hook gets the text as a const
    // reference.
    void TextArrival(QString &text, int lineChange, bool ansi) override
    {
        events << QStringLiteral("TextArrival %1 %2 %3").arg(text).arg(lineChange).arg(ansi);
        if (onTextArrival)
            onTextArrival(text);
    }
};
