#include "windowfixture.h"

#include "alerts/alertdispatcher.h"
#include "app/trayicon.h"
#include "maps/mappresenter.h"

#include "common/clock.h"
#include "settings/settingsstore.h"
#include "testtime.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <ctime>

WindowFixture::WindowFixture()
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    qputenv("ProgramFiles", QFile::encodeName(m_programFiles.path()));
    qputenv("TZ", "Europe/Rome");
    tzset();
}

WindowFixture::~WindowFixture()
{
    cleanup();
}

bool WindowFixture::isValid() const
{
    return m_config.isValid() && m_runtime.isValid() && m_programFiles.isValid() &&
           m_programFolder.isValid();
}

void WindowFixture::init()
{
    QFile::remove(iniPath());
    QDir(privateFolder()).removeRecursively();
    QDir(companionFolder()).removeRecursively();
    QDir().mkpath(companionFolder());
    // The real-time alerts off: a window under test never reaches a service off this machine.
    // A test of the channel stores a loopback address of its own.
    store(QStringLiteral("TempoReale"), QString());
    server = new FdsnTestServer;
    if (server->start())
        store(QStringLiteral("ServizioFDSN"), server->baseUrl().toString());
}

void WindowFixture::cleanup()
{
    window.reset();
    delete server;
    server = nullptr;
    Clock::setClock({});
}

void WindowFixture::setClock(const QDateTime &utc)
{
    m_now = utc;
    Clock::setClock([this] { return m_now; });
}

void WindowFixture::store(const QString &key, const QString &value)
{
    SettingsStore settings;
    settings.write(key, value);
    settings.sync();
}

MainWindow *WindowFixture::makeWindow()
{
    window.reset();
    log = EffectLog();
    window = std::make_unique<MainWindow>(recordingEffects(&log));
    window->alerts()->setProgramFolder(programFolder());
    window->maps()->setProgramFolder(programFolder());
    // The tray icon as the program attaches it.
    window->attachTray(new TrayIcon(window.get()));
    window->startUp();
    child<QTimer>("Timer1")->stop();
    return window.get();
}

void WindowFixture::refresh()
{
    QSignalSpy ended(window.get(), &MainWindow::refreshEnded);
    child<QPushButton>("Command1")->click();
    QVERIFY(ended.wait(scaledMs(10000)));
}

void WindowFixture::newINGV()
{
    QSignalSpy ended(window.get(), &MainWindow::refreshEnded);
    window->newINGV();
    QVERIFY(ended.wait(scaledMs(10000)));
}

QString WindowFixture::status() const
{
    return child<QLabel>("Label2_0")->text();
}

QStringList WindowFixture::history() const
{
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d - "));
    QStringList messages = historyEntries();
    for (QString &message : messages)
        message.remove(time);
    return messages;
}

QStringList WindowFixture::historyEntries() const
{
    const auto *combo = child<QComboBox>("Combo3");
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    return entries;
}

QStringList WindowFixture::rows() const
{
    const QAbstractItemModel *model = child<QListView>("List1")->model();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row)
        rows.append(model->index(row, 0).data().toString());
    return rows;
}

QString WindowFixture::iniPath() const
{
    return m_config.path() + QStringLiteral("/Tremoria/Tremoria.ini");
}

QString WindowFixture::privateFolder() const
{
    return m_runtime.path() + QStringLiteral("/Tremoria/");
}

QString WindowFixture::companionFolder() const
{
    return m_programFiles.path() + QStringLiteral("/OrvaneUtility/");
}
