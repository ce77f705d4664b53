#pragma once

#include <QString>
#include <QStringList>

/// What the monitor asks of a companion program through its command line.
struct Invocation
{
    /// The only argument is exactly "Configura": open the settings dialog.
    bool configure = false;
    /// Otherwise the work text: every argument, joined by single spaces (one in practice,
    /// possibly empty).
    QString text;
};

/// Reads the arguments that follow the program name.
Invocation parseInvocation(const QStringList &arguments);

/// The arguments after the program name, decoded as the system encodes them.
QStringList programArguments(int argc, char *argv[]);
