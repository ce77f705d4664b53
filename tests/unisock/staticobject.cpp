// A program whose UniSock object has static storage: it listens when the program ends and is
// destroyed after main() has returned, after the thread's own variables. Run under valgrind by
// the test suite: it must end without an invalid read or write.
#include "unisock/unisock.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

UniSock &lastingObject()
{
    static UniSock object;
    return object;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    UniSock &sock = lastingObject();
    if (!sock.Bind(0, QStringLiteral("127.0.0.1")) || !sock.Listen()) {
        std::fprintf(stderr, "could not listen\n");
        return 1;
    }
    UniSock passing;
    passing.Bind(0, QStringLiteral("127.0.0.1"));
    return 0;
}
