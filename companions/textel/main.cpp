/*
 * Runs Textel in one of two ways chosen from the command line. configure shows the settings dialog
 * under a QApplication and saves the settings if the dialog is accepted. deliver hands the text to
 * Delivery under a QCoreApplication and turns its finished(ok) into the exit code. Notes from the
 * delivery go to standard error.
 */
#include "delivery.h"
#include "invocation.h"
#include "texteldialog.h"
#include "textelsettings.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>

namespace {

void report(const QString &message)
{
    std::fprintf(stderr, "Textel: %s\n", qUtf8Printable(message));
}

int configure(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TextelDialog dialog;
    dialog.setSettings(TextelSettings::load());
    // Cancelling is not an error: the exit code is 0 and nothing is saved.
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    if (!dialog.settings().save()) {
        report(QStringLiteral("the settings could not be saved"));
        return 1;
    }
    return 0;
}

int deliver(int argc, char *argv[], const QString &text)
{
    QCoreApplication app(argc, argv);
    Delivery delivery(TextelSettings::load());
    QObject::connect(&delivery, &Delivery::note, &report);
    QObject::connect(&delivery, &Delivery::finished, &app,
                     [](bool ok) { QCoreApplication::exit(ok ? 0 : 1); });
    delivery.start(text);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    const Invocation invocation = parseInvocation(programArguments(argc, argv));
    QCoreApplication::setOrganizationName(QStringLiteral("Tremoria"));
    QCoreApplication::setApplicationName(QStringLiteral("Textel"));

    // Qt sees the program name only: the message is never taken for a Qt option.
    int qtArgc = 1;
    return invocation.configure ? configure(qtArgc, argv) : deliver(qtArgc, argv, invocation.text);
}
