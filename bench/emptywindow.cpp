// The reference of bench/startup: what any Qt program with a list in a window costs to start.
// A QMainWindow with a list and a few labels, shown; it runs until it is ended (with --once it
// ends as soon as the window is shown, for the suite's smoke run).
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Empty window"));
    auto *inner = new QWidget(&window);
    auto *column = new QVBoxLayout(inner);
    column->addWidget(new QLabel(QStringLiteral("Località, data e ora, magnitudo"), inner));
    auto *list = new QListView(inner);
    list->setModel(new QStringListModel({QStringLiteral("one"), QStringLiteral("two")}, list));
    column->addWidget(list);
    auto *strip = new QHBoxLayout;
    for (const char *text : {"Msg", "Data e ora", "Soglia", "0", "360"})
        strip->addWidget(new QLabel(QLatin1String(text), inner));
    column->addLayout(strip);
    window.setCentralWidget(inner);
    window.resize(800, 527);
    window.show();
    if (app.arguments().contains(QStringLiteral("--once")))
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return QApplication::exec();
}
