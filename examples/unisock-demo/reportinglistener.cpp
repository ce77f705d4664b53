#include "reportinglistener.h"

#include "unisock/unisock.h"
#include "unisock/unisockerror.h"

namespace {

QString describe(int number, const QString &description, const QString &source)
{
    return QStringLiteral("%1 (%2, error %3)").arg(description, source).arg(number);
}

} // namespace

ReportingListener::ReportingListener(QObject *parent) : QObject(parent) {}

void ReportingListener::reportThrown(const UniSockError &error)
{
    m_messages << describe(error.number(), error.description(), error.source());
    reportFailure();
}

void ReportingListener::StatusChange(int status)
{
    if (status == UniSock::ErrorReported)
        reportFailure();
}

void ReportingListener::Error(qint16 number, QString &description, int /*sCode*/,
                              const QString &source, const QString & /*helpFile*/,
                              int /*helpContext*/, bool & /*cancelDisplay*/)
{
    // The demo prints the failure itself; cancelDisplay stays true.
    m_messages << describe(number, description, source);
}

void ReportingListener::reportFailure()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &ReportingListener::deliver, Qt::QueuedConnection);
}

void ReportingListener::deliver()
{
    m_scheduled = false;
    const QString message = m_messages.join(QStringLiteral("; "));
    m_messages.clear();
    failed(message);
}
