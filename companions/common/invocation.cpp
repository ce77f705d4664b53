/*
 * Turns the arguments after the program name into an Invocation, either a settings request or one
 * work text.
 */
#include "invocation.h"

Invocation parseInvocation(const QStringList &arguments)
{
    Invocation invocation;
    // The match is exact and case-sensitive; "Configura" followed by anything else is taken as
    // work text.
    if (arguments.size() == 1 && arguments.first() == QLatin1String("Configura"))
        invocation.configure = true;
    else
        invocation.text = arguments.join(QLatin1Char(' '));
    return invocation;
}

QStringList programArguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}
