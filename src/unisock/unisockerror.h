#pragma once

#include <QString>

#include <stdexcept>

/// The run-time error a `UniSock` member raises when it is misused: a call in the wrong state,
/// an argument out of range, a type it cannot convert, or a system refusal that the caller has
/// to hear about at once. Asynchronous failures never come this way; they arrive as a
/// `StatusChange` to 9 followed by an `Error` event.
class UniSockError : public std::runtime_error
{
public:
    /// `source` is "UniSock." followed by the member name, e.g. "UniSock.Accept".
    UniSockError(int number, const QString &source, const QString &description);

    int number() const noexcept { return m_number; }
    const QString &source() const noexcept { return m_source; }
    const QString &description() const noexcept { return m_description; }

private:
    int m_number;
    QString m_source;
    QString m_description;
};
