// unisock-demo: the example program of the UniSock library, and the handle by which other
// programs test it. See usageText() for what it does.

#include "echoserver.h"
#include "filereceiver.h"
#include "filesender.h"
#include "lineclient.h"
#include "output.h"
#include "stdinreader.h"

#include "common/terminationwatcher.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

constexpr int kUsageExit = 2;

QString usageText()
{
    return QStringLiteral(
        "Usage: unisock-demo COMMAND [OPTIONS] ARGUMENTS\n"
        "\n"
        "  listen [--address ADDR] [--until-stdin-closes] PORT\n"
        "      Echo server for text lines. Prints \"listening ADDR:PORT\", then for every\n"
        "      connection \"connect IP:PORT\", \"line: TEXT\" for each line received and\n"
        "      \"closing IP:PORT\" when the peer closes. Each line is sent back with the line\n"
        "      separator it came with (CR LF, LF or CR); lines that are not UTF-8 go back as\n"
        "      the same single bytes. Serves any number of connections at once; from a peer\n"
        "      that leaves 16 MB of echoes unread, no more lines are read until it reads. A\n"
        "      connection that cannot be accepted yet (out of descriptors) is reported once\n"
        "      and taken as soon as it can be. Ends on SIGINT or SIGTERM, and with\n"
        "      --until-stdin-closes also at the end of standard input.\n"
        "  connect [--expect-echo] HOST PORT\n"
        "      Connects to HOST (a name or an address), sends each line of standard input as\n"
        "      UTF-8 ending in CR LF, and prints each line that comes back. Ends once the\n"
        "      input is over and everything was sent, when the peer closes the connection or,\n"
        "      with --expect-echo, as soon as as many lines came back as were sent.\n"
        "  send HOST PORT FILE\n"
        "      Sends FILE as raw bytes, reporting progress on standard error, then closes.\n"
        "  receive [--address ADDR] PORT FILE\n"
        "      Prints \"listening ADDR:PORT\", takes one connection and writes the raw bytes\n"
        "      it brings to FILE until the peer closes.\n"
        "\n"
        "ADDR is the local address to listen on, 127.0.0.1 unless given. A PORT of 0 to\n"
        "listen on lets the system choose one; the \"listening\" line tells which.\n"
        "Exit status: 0 done, 1 failure (the reason on standard error), 2 bad arguments.");
}

struct Arguments
{
    QString command;
    QStringList values;
    QString address = QStringLiteral("127.0.0.1");
    bool untilStdinCloses = false;
    bool expectEcho = false;
    bool help = false;
    QString problem;
};

Arguments parseArguments(const QStringList &arguments)
{
    Arguments parsed;
    if (arguments.isEmpty()) {
        parsed.problem = QStringLiteral("no command given");
        return parsed;
    }
    parsed.command = arguments.first();
    if (parsed.command == QLatin1String("-h") || parsed.command == QLatin1String("--help") ||
        parsed.command == QLatin1String("help")) {
        parsed.help = true;
        return parsed;
    }
    struct Shape
    {
        const char *command;
        int values;
        bool address;
        bool untilStdinCloses;
        bool expectEcho;
    };
    static const Shape shapes[] = {
        {"listen", 1, true, true, false},
        {"connect", 2, false, false, true},
        {"send", 3, false, false, false},
        {"receive", 2, true, false, false},
    };
    const Shape *shape = nullptr;
    for (const Shape &candidate : shapes) {
        if (parsed.command == QLatin1String(candidate.command))
            shape = &candidate;
    }
    if (!shape) {
        parsed.problem = QStringLiteral("unknown command \"%1\"").arg(parsed.command);
        return parsed;
    }
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (shape->address && argument == QLatin1String("--address")) {
            if (++i == arguments.size()) {
                parsed.problem = QStringLiteral("--address needs an address");
                return parsed;
            }
            parsed.address = arguments.at(i);
        } else if (shape->untilStdinCloses && argument == QLatin1String("--until-stdin-closes")) {
            parsed.untilStdinCloses = true;
        } else if (shape->expectEcho && argument == QLatin1String("--expect-echo")) {
            parsed.expectEcho = true;
        } else if (argument.startsWith(QLatin1String("--"))) {
            parsed.problem = QStringLiteral("%1 does not take %2").arg(parsed.command, argument);
            return parsed;
        } else {
            parsed.values << argument;
        }
    }
    if (parsed.values.size() != shape->values)
        parsed.problem =
            QStringLiteral("%1 takes %2 arguments").arg(parsed.command).arg(shape->values);
    return parsed;
}

// The port in `text`, or -1 when it is no number in `lowest`..65535.
int parsePort(const QString &text, int lowest)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    return ok && port >= lowest && port <= 65535 ? port : -1;
}

int usageError(const QString &problem)
{
    Output::error(problem);
    Output::note(usageText());
    return kUsageExit;
}

void exitWith(int exitCode)
{
    QCoreApplication::exit(exitCode);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("unisock-demo"));

    const Arguments arguments = parseArguments(QCoreApplication::arguments().mid(1));
    if (arguments.help) {
        Output::line(usageText());
        return 0;
    }
    if (!arguments.problem.isEmpty())
        return usageError(arguments.problem);

    const QString &command = arguments.command;
    const QStringList &values = arguments.values;
    const bool listening =
        command == QLatin1String("listen") || command == QLatin1String("receive");
    const int port = parsePort(listening ? values.at(0) : values.at(1), listening ? 0 : 1);
    if (port < 0)
        return usageError(
            QStringLiteral("bad port \"%1\"").arg(listening ? values.at(0) : values.at(1)));

    if (command == QLatin1String("listen")) {
        EchoServer server;
        QObject::connect(&server, &EchoServer::finished, &app, exitWith);
        TerminationWatcher termination;
        QObject::connect(&termination, &TerminationWatcher::terminationRequested, &app,
                         [] { exitWith(0); });
        StdinReader input;
        if (arguments.untilStdinCloses) {
            QObject::connect(&input, &StdinReader::finished, &app, [] { exitWith(0); });
            input.start();
        }
        server.start(arguments.address, port);
        return QCoreApplication::exec();
    }
    if (command == QLatin1String("connect")) {
        LineClient client(arguments.expectEcho);
        QObject::connect(&client, &LineClient::finished, &app, exitWith);
        client.start(values.at(0), port);
        return QCoreApplication::exec();
    }
    if (command == QLatin1String("send")) {
        FileSender sender;
        QObject::connect(&sender, &FileSender::finished, &app, exitWith);
        if (!sender.start(values.at(0), port, values.at(2)))
            return 1;
        return QCoreApplication::exec();
    }
    FileReceiver receiver;
    QObject::connect(&receiver, &FileReceiver::finished, &app, exitWith);
    if (!receiver.start(arguments.address, port, values.at(1)))
        return 1;
    return QCoreApplication::exec();
}
