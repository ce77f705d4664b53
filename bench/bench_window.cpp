// The monitor's own window under load, each figure beside the least its work needs, measured in
// the same run: a refresh of 20,000 events from the reply to the rows of the list, the switch
// between time order and text order, the group display of Google Earth, one display after
// many, and the memory a long run of refreshes keeps.
//
// Headless: QT_QPA_PLATFORM is "offscreen" unless set. The window is the test suite's: settings,
// private folder and companion folder of its own (on a tmpfs, as a session's runtime folder is,
// when /dev/shm is there and TMPDIR is unset), alerts that only record what they are asked.
#include "app/mainwindow.h"
#include "common/clock.h"
#include "feed/eventcatalog.h"
#include "feed/eventline.h"
#include "feed/fdsnclient.h"
#include "feed/listorder.h"
#include "feed/refreshcycle.h"
#include "feed/tempfolder.h"
#include "maps/kmldocument.h"
#include "maps/mappresenter.h"
#include "replies.h"
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QStringListModel>
#include <QThreadPool>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kEvents = 20000;
const QString kGoogleEarth = QStringLiteral("Google Earth");

WindowFixture *g_fixture = nullptr;

const QByteArray &replyBytes()
{
    static const QByteArray bytes = benchreplies::reply(kEvents);
    return bytes;
}

// A window of its own, shown, with the map program `mapProgram` (the default when empty) and
// every other setting at its default.
MainWindow *freshWindow(const QString &mapProgram = QString())
{
    g_fixture->cleanup();
    g_fixture->init();
    if (!mapProgram.isEmpty())
        g_fixture->store(QStringLiteral("Gt"), mapProgram);
    MainWindow *window = g_fixture->makeWindow();
    window->show();
    QCoreApplication::processEvents();
    return window;
}

RefreshCycle *cycleOf(MainWindow *window)
{
    return window->findChild<RefreshCycle *>();
}

QListView *listOf(MainWindow *window)
{
    return control<QListView>(window, "List1");
}

// Hands `bytes` to the window as the FDSN client hands a reply over: decoded, then through
// the client's signal. Returns once the refresh has ended and the window has drawn its rows;
// false when it did not end within a minute.
bool refreshThrough(MainWindow *window, const QByteArray &bytes)
{
    FdsnReply reply;
    reply.received = true;
    reply.status = 200;
    reply.reason = QStringLiteral("OK");
    reply.body = QString::fromUtf8(bytes);
    QEventLoop loop;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    QObject::connect(window, &MainWindow::refreshEnded, &loop, [&loop] { loop.exit(0); });
    watchdog.start(60000);
    emit cycleOf(window)->client()->finished(reply);
    const bool ended = loop.exec() == 0;
    QCoreApplication::processEvents();
    return ended;
}

// A window that has listed the reply twice: the first refresh of a run only remembers.
MainWindow *listedWindow(benchmark::State &state, const QString &mapProgram = QString())
{
    MainWindow *window = freshWindow(mapProgram);
    if (!refreshThrough(window, replyBytes()) || !refreshThrough(window, replyBytes()))
        state.SkipWithError("the refresh did not end");
    else if (g_fixture->rows().size() != kEvents)
        state.SkipWithError("the list does not hold every event");
    return window;
}

// The reference of a refresh: the reply decoded and read, the rows built, nothing shown.
void pipelineAlone(benchmark::State &state)
{
    // As the window reads its replies: on a thread of its own, which lets go of the lists of
    // the reply before once the next has replaced them. Each thread allocates from a heap of
    // its own, and what that heap went through weighs on the time as much as the work does.
    const QByteArray &bytes = replyBytes();
    QThreadPool reader;
    reader.setMaxThreadCount(1);
    reader.setExpiryTimeout(-1);
    std::optional<ReadReply> previous;
    for (auto _ : state) {
        std::optional<ReadReply> made;
        reader.start(
            [&made, &bytes] { made = readReply(QString::fromUtf8(bytes), filterWord(QString())); });
        reader.waitForDone();
        benchmark::DoNotOptimize(made->parsed.listed.size());
        state.PauseTiming();
        reader.start([&made, &previous] { previous = std::move(made); });
        reader.waitForDone();
        state.ResumeTiming();
    }
    reader.start([&previous] { previous.reset(); });
    reader.waitForDone();
    state.SetItemsProcessed(state.iterations() * kEvents);
}

// A refresh through the window: from the reply the client hands over to the rows drawn.
void windowRefresh(benchmark::State &state)
{
    MainWindow *window = listedWindow(state);
    QThreadPool *reader = cycleOf(window)->findChild<QThreadPool *>(QStringLiteral("reader"));
    if (!reader)
        state.SkipWithError("the refresh cycle has no reader thread");
    for (auto _ : state) {
        // Refreshes come minutes apart: the reader has let go of the lists of the one before.
        state.PauseTiming();
        reader->waitForDone();
        state.ResumeTiming();
        if (!refreshThrough(window, replyBytes())) {
            state.SkipWithError("the refresh did not end");
            break;
        }
    }
    if (g_fixture->rows().size() != kEvents)
        state.SkipWithError("the list does not hold every event");
    state.SetItemsProcessed(state.iterations() * kEvents);
}

// A refresh that brings 20,000 events never seen before, as after an outage of three weeks:
// the window picks the events it names, announces them and marks every new row (the alerts are
// only recorded).
void newEventsRefresh(benchmark::State &state)
{
    const QByteArray before = benchreplies::reply(1);
    for (auto _ : state) {
        state.PauseTiming();
        MainWindow *window = freshWindow();
        Clock::setClock(
            [] { return QDateTime(QDate(2026, 11, 22), QTime(0, 0), QTimeZone::utc()); });
        const bool listed = refreshThrough(window, before);
        Clock::setClock(
            [] { return QDateTime(QDate(2026, 12, 13), QTime(6, 5), QTimeZone::utc()); });
        cycleOf(window)->findChild<QThreadPool *>(QStringLiteral("reader"))->waitForDone();
        state.ResumeTiming();
        if (!listed || !refreshThrough(window, replyBytes())) {
            state.SkipWithError("the refresh did not end");
            break;
        }
    }
    Clock::setClock({});
    // The event of the reply before, read again with other values, only updates its own.
    const auto told =
        std::count_if(g_fixture->log.notifications.cbegin(), g_fixture->log.notifications.cend(),
                      [](const Notification &n) { return !n.update; });
    if (told != 4)
        state.SkipWithError("the new events were not notified as three and the others");
    state.SetItemsProcessed(state.iterations() * kEvents);
}

// The reference of the order switch: the rows of the other order built and handed to a model.
void rowsAndSetStringList(benchmark::State &state)
{
    MainWindow *window = listedWindow(state);
    const QStringList byText = window->cycle()->hiddenList(0);
    const QStringList byReply = window->cycle()->hiddenList(1);
    QStringListModel model;
    bool normal = false;
    for (auto _ : state) {
        model.setStringList(
            listRows(byText, byReply, normal ? ListOrder::Normal : ListOrder::Descending));
        normal = !normal;
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
}

// "Normale" / "Decrescente" in the menu: the list switches order and is drawn again.
void sortToggle(benchmark::State &state)
{
    MainWindow *window = listedWindow(state);
    QAction *order = control<QAction>(window, "Sorted");
    for (auto _ : state) {
        order->trigger();
        QCoreApplication::processEvents();
    }
    if (g_fixture->rows().size() != kEvents)
        state.SkipWithError("the list does not hold every event");
    state.SetItemsProcessed(state.iterations() * kEvents);
}

// Every twentieth row selected, one by one as Ctrl+click selects them, the first one current.
QList<int> selectGroup(QListView *list)
{
    QList<int> rows;
    for (int row = 0; row < kEvents; row += kEvents / 1000)
        rows.append(row);
    QItemSelectionModel *selection = list->selectionModel();
    selection->clearSelection();
    for (const int row : std::as_const(rows))
        selection->select(list->model()->index(row, 0), QItemSelectionModel::Select);
    selection->setCurrentIndex(list->model()->index(0, 0), QItemSelectionModel::NoUpdate);
    return rows;
}

int placemarksInMapFile()
{
    QFile file(g_fixture->privateFolder() + QStringLiteral("posizione.kml"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return int(file.readAll().count("<Placemark "));
}

// "Apri gruppo" on 1,000 selected rows of 20,000, Google Earth.
void openGroup(benchmark::State &state)
{
    MainWindow *window = listedWindow(state, kGoogleEarth);
    const QList<int> rows = selectGroup(listOf(window));
    QAction *group = control<QAction>(window, "Ag");
    for (auto _ : state)
        group->trigger();
    if (placemarksInMapFile() != rows.size())
        state.SkipWithError("the map file does not hold the group");
    state.SetItemsProcessed(state.iterations() * rows.size());
}

// The reference of the group display: the same GH calls, with one context built from the
// window's lists, fed from the row list the selection was made from.
void groupFromSelection(benchmark::State &state)
{
    MainWindow *window = listedWindow(state, kGoogleEarth);
    const QList<int> rows = selectGroup(listOf(window));
    const RefreshCycle *cycle = cycleOf(window);
    MapPresenter presenter(window);
    for (auto _ : state) {
        presenter.clearGroup();
        MapContext context;
        context.listed = cycle->catalog()->listed();
        context.textOrder = cycle->catalog()->textOrder();
        context.order = ListOrder::Normal;
        context.focusedRow = 0;
        context.mapProgram = MapProgram::GoogleEarth;
        for (const int row : rows)
            presenter.GH(MapRequest::groupRow(row), context);
        presenter.GH(MapRequest::groupEnd(), context);
    }
    if (placemarksInMapFile() != rows.size())
        state.SkipWithError("the map file does not hold the group");
    state.SetItemsProcessed(state.iterations() * rows.size());
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One event after another on the map, as Enter on a row shows it: 500 different events in a
// fresh window with the settings a user starts with ("Singolo" off, so the map keeps every
// event shown), Google Earth. The private folder and the map's icons are there already, as
// after any earlier display of the session, so the 1st display costs only itself. Reports the
// 1st and the 500th display, each the median over the runs.
void singleDisplay(benchmark::State &state)
{
    constexpr int kDisplays = 500;
    std::vector<double> first;
    std::vector<double> last;
    for (auto _ : state) {
        MainWindow *window = listedWindow(state, kGoogleEarth);
        QListView *list = listOf(window);
        QString error;
        const QString folder = TempFolder(&error);
        if (folder.isEmpty() || !writeMapIcons(folder, &error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        double total = 0;
        for (int i = 0; i < kDisplays; ++i) {
            list->setCurrentIndex(list->model()->index(i * (kEvents / kDisplays), 0));
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QElapsedTimer clock;
            clock.start();
            QApplication::sendEvent(list, &enter);
            const double seconds = double(clock.nsecsElapsed()) / 1e9;
            total += seconds;
            if (i == 0)
                first.push_back(seconds);
            if (i == kDisplays - 1)
                last.push_back(seconds);
        }
        state.SetIterationTime(total);
        if (placemarksInMapFile() != kDisplays) {
            state.SkipWithError("the map file does not hold every event shown");
            break;
        }
    }
    state.counters["first_ms"] = median(first) * 1e3;
    state.counters["at500_ms"] = median(last) * 1e3;
}

// VmRSS of this process, in MB.
double residentMegabytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024;
    }
    return 0;
}

// 100 refreshes of the same 20,000 events through one window; the memory held after the 10th
// and after the 100th.
void refreshMemory(benchmark::State &state)
{
    double after10 = 0;
    double after100 = 0;
    for (auto _ : state) {
        MainWindow *window = freshWindow();
        for (int refresh = 1; refresh <= 100; ++refresh) {
            if (!refreshThrough(window, replyBytes())) {
                state.SkipWithError("the refresh did not end");
                break;
            }
            if (refresh == 10)
                after10 = residentMegabytes();
        }
        after100 = residentMegabytes();
    }
    state.counters["rss10_MB"] = after10;
    state.counters["rss100_MB"] = after100;
    state.counters["growth"] = after10 > 0 ? after100 / after10 : 0;
}

} // namespace

BENCHMARK(pipelineAlone)->Name("pipelineAlone/20000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(windowRefresh)->Name("windowRefresh/20000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(newEventsRefresh)
    ->Name("newEventsRefresh/20000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(rowsAndSetStringList)
    ->Name("rowsAndSetStringList/20000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(sortToggle)->Name("sortToggle/20000")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(groupFromSelection)
    ->Name("groupFromSelection/1000of20000")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(openGroup)->Name("openGroup/1000of20000")->Unit(benchmark::kMillisecond)->UseRealTime();
// Each run makes its own windows and reports the medians of its own: never repeated.
BENCHMARK(singleDisplay)
    ->Iterations(3)
    ->Repetitions(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(refreshMemory)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TMPDIR") && QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        qputenv("TMPDIR", "/dev/shm");
    // The fixture points the settings, the private folder and the companion folder at its own
    // before anything reads them.
    WindowFixture fixture;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (!fixture.isValid()) {
        std::fprintf(stderr, "bench_window: the temporary folders could not be made\n");
        return 1;
    }
    g_fixture = &fixture;
    benchmark::RunSpecifiedBenchmarks();
    fixture.cleanup();
    benchmark::Shutdown();
    return 0;
}
