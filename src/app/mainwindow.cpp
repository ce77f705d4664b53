#include "app/mainwindow.h"

#include "alerts/alertdispatcher.h"
#include "alerts/companions.h"
#include "app/aboutbox.h"
#include "app/applog.h"
#include "app/columnheader.h"
#include "app/eventlistview.h"
#include "app/historybox.h"
#include "app/plaintooltip.h"
#include "app/preferencesdialog.h"
#include "app/trayicon.h"
#include "app/windowcontrols.h"
#include "common/appicon.h"
#include "common/clock.h"
#include "common/framewatch.h"
#include "desktop/autostart.h"
#include "desktop/windowplacement.h"
#include "feed/eventcatalog.h"
#include "feed/eventlistmodel.h"
#include "feed/fdsnclient.h"
#include "feed/fdsnquery.h"
#include "feed/listorder.h"
#include "feed/refreshcycle.h"
#include "feed/servicewatch.h"
#include "feed/tempfolder.h"
#include "maps/eventmapwindow.h"
#include "maps/mappresenter.h"
#include "maps/mapprogram.h"
#include "maps/maptarget.h"
#include "settings/settingsstore.h"
#include "settings/twips.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTime>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

const QString kMakerDomain = QStringLiteral("www.dalbren.it");
const QColor kListColour(192, 255, 255);
const QColor kListAlertColour(255, 192, 192);
// Stale data: rows greyed, and the last-refresh stamp in dark red on amber.
const QColor kStaleRowColour(128, 128, 128);
const QColor kStaleStampInk(150, 0, 0);
const QColor kStaleStampBack(255, 214, 120);
// The fixed text of a failing countdown tick, closing double quote included.
const QString kTickFailure = QStringLiteral("Connessione ancora in esecuzione\"");

// A window in one of these states keeps the size the window system gives it.
constexpr Qt::WindowStates kSizeLocked =
    Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

template <typename T> T *named(T *object, const char *name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : MainWindow(AlertEffects::desktop(), parent) {}

MainWindow::MainWindow(AlertEffects effects, QWidget *parent)
    : QMainWindow(parent), m_alerts(new AlertDispatcher(std::move(effects), this)),
      m_cycle(new RefreshCycle(this)), m_maps(new MapPresenter(this))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tremoria"));
    setWindowIcon(appIcon());
    setFont(uiFont(8.25));
    m_alerts->setProgramFolder(QCoreApplication::applicationDirPath());

    buildControls();
    m_menus = buildMenus(this, kMakerDomain);
    wire();
    resize(px(kOuterWidth), px(7900));
    setMinimumSize(qRound(kLeastWidth / kTwipsPerPixel), qRound(kLeastHeight / kTwipsPerPixel));
    m_countdown->start();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls()
{
    auto *inner = named(new QWidget(this), "inner");
    setCentralWidget(inner);
    // The inner area gets its new size after the window's own resize event: lay out then too.
    inner->installEventFilter(this);

    m_columnHeader = buildColumnHeader(inner);
    m_rows = new EventListModel(m_cycle->catalog(), this);
    m_eventList = buildEventList(inner, m_rows);
    setListAlert(false);
    m_strip = buildStrip(inner);
    m_busy = buildBusyIndicator(m_strip);

    m_countdown = m_cycle->timer();
    m_autoDisplayTimer = oneShotTimer(this, "Timer2", 10000);
    m_openMapTimer = oneShotTimer(this, "Timer3", 100);
}

void MainWindow::wire()
{
    connect(m_countdown, &QTimer::timeout, this, &MainWindow::onTimer1Tick);
    connect(m_autoDisplayTimer, &QTimer::timeout, this, &MainWindow::onTimer2Tick);
    connect(m_openMapTimer, &QTimer::timeout, this, &MainWindow::onTimer3Tick);
    connect(m_eventList, &QListView::doubleClicked, this, &MainWindow::showFocusedRow);

    // The refresh, step by step, in the order of its signals.
    connect(m_cycle, &RefreshCycle::status, this, &MainWindow::setStatus);
    connect(m_cycle, &RefreshCycle::progress, this, &MainWindow::showInCaption);
    connect(m_cycle, &RefreshCycle::eventCount, this, [this](const QString &count) {
        setFittedText(m_strip.eventCount, count, uiFont(9.75));
    });
    connect(m_cycle->catalog(), &EventCatalog::refreshed, this, &MainWindow::onEventsRead);
    connect(m_cycle, &RefreshCycle::busy, m_busy, &QWidget::setVisible);
    connect(m_cycle, &RefreshCycle::listsReady, this, &MainWindow::onListsReady);
    connect(m_cycle, &RefreshCycle::refreshEnded, this, &MainWindow::refreshEnded);
    connect(m_cycle, &RefreshCycle::dataStale, this, &MainWindow::onDataStale);
    connect(m_cycle, &RefreshCycle::dataBack, this, &MainWindow::onDataBack);
    connect(m_cycle, &RefreshCycle::refreshEnded, this, &MainWindow::showStaleMarks);
    connect(m_strip.threshold, &QLineEdit::textChanged, m_cycle, &RefreshCycle::setThreshold);
    // The choosers' lists open on the values in use.
    connect(m_strip.threshold, &QLineEdit::textChanged, this,
            [this](const QString &threshold) { showChoice(m_strip.thresholdChoices, threshold); });
    connect(m_strip.filter, &QLineEdit::textChanged, m_cycle, &RefreshCycle::setFilterText);
    m_cycle->setThreshold(m_strip.threshold->text());
    showChoice(m_strip.thresholdChoices, m_strip.threshold->text());
    showChoice(m_strip.intervalChoices, m_cycle->refreshInterval());
    connect(m_alerts, &AlertDispatcher::failure, this, &MainWindow::setStatus);
    connect(m_alerts, &AlertDispatcher::alertFailure, this, &MainWindow::noteAlertFailure);
    connect(m_alerts, &AlertDispatcher::notificationAction, this,
            &MainWindow::onNotificationAction);
    connect(m_strip.filter, &QLineEdit::returnPressed, m_strip.refreshButton, &QPushButton::click);
    connect(m_eventList, &EventListView::rowActivated, this, &MainWindow::showFocusedRow);
    connect(m_eventList, &EventListView::eventPageRequested, this,
            [this](int row) { openEventPage(eventIdAt(row)); });

    connect(m_strip.refreshButton, &QPushButton::clicked, this, [this] {
        if (!m_cycle->refreshNow())
            setStatus(kTickFailure);
    });
    connect(m_strip.thresholdChoices, &QComboBox::activated, this, [this](int index) {
        m_strip.threshold->setText(m_strip.thresholdChoices->itemText(index));
    });
    connect(m_strip.intervalChoices, &QComboBox::activated, this,
            [this](int index) { m_cycle->pickInterval(m_strip.intervalChoices->itemText(index)); });

    connect(m_menus.order, &QAction::triggered, this, [this] {
        m_rows->setOrder(otherOrder(m_rows->order()));
        m_menus.order->setText(listOrderCaption(m_rows->order()));
    });
    connect(m_menus.googleMaps, &QAction::triggered, this,
            [this] { chooseMapProgram(MapProgram::GoogleMaps); });
    connect(m_menus.googleEarth, &QAction::triggered, this,
            [this] { chooseMapProgram(MapProgram::GoogleEarth); });
    connect(m_menus.eventMap, &QAction::triggered, this,
            [this] { chooseMapProgram(MapProgram::EventMap); });
    connect(m_menus.openGroup, &QAction::triggered, this, &MainWindow::onOpenGroup);

    // The list and the map of all events select together.
    connect(m_maps, &MapPresenter::eventMapClicked, this, [this](const QString &id) {
        const QModelIndex row = m_rows->indexOfId(id);
        if (row.isValid())
            m_eventList->setCurrentIndex(row);
    });
    connect(m_eventList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (m_maps->eventMap() && current.isValid())
                    m_maps->selectOnEventMap(current.data(EventListModel::EventIdRole).toString());
            });
    connect(m_maps, &MapPresenter::eventPageRequested, this, &MainWindow::openEventPage);
    // Map windows keep clear of the strip, where "Aggiorna" is.
    m_maps->setStripArea([this] {
        if (!isVisible() || isMinimized())
            return QRect();
        return QRect(m_strip.frame->mapToGlobal(QPoint(0, 0)), m_strip.frame->size());
    });
    m_maps->setCatalog(m_cycle->catalog());
    connect(m_maps, &MapPresenter::notice, this, &MainWindow::setStatus);
    for (QAction *voice : {m_menus.sapi5, m_menus.sapi4, m_menus.onlineVoice})
        connect(voice, &QAction::triggered, this, [this, voice] { onVoiceClick(voice); });
    connect(m_menus.sapi5Setup, &QAction::triggered, this,
            [this] { m_alerts->configure(QStringLiteral("Parlon5.exe")); });
    connect(m_menus.sapi4Setup, &QAction::triggered, this,
            [this] { m_alerts->configure(QStringLiteral("Parlon4.exe")); });
    connect(m_menus.messageSetup, &QAction::triggered, this,
            [this] { m_alerts->configure(QStringLiteral("Textel.exe")); });
    connect(m_menus.tryVoice, &QAction::triggered, this, [this] {
        const Voice voice = chooseVoice(m_alerts->voiceSwitches(m_menus.sapi5->isChecked(),
                                                                m_menus.sapi4->isChecked(),
                                                                m_menus.onlineVoice->isChecked()));
        m_planner.setAnnounceText(m_alerts->Announce(m_planner.announceText(), voice));
    });
    connect(m_menus.help, &QAction::triggered, m_alerts, &AlertDispatcher::openHelp);
    connect(m_menus.preferences, &QAction::triggered, this, &MainWindow::openPreferences);
    connect(m_menus.quit, &QAction::triggered, this, &MainWindow::quit);
    connect(m_menus.about, &QAction::triggered, this,
            [this] { showAbout(this, QStringLiteral(TREMORIA_VERSION), m_cycle->service()); });
    connect(m_alerts, &AlertDispatcher::helpNotOpened, this,
            [this](const QString &path) { showHelpWindow(this, path); });
    // The entry's file is the choice: the check shows it as it is when the menu opens.
    connect(m_menus.optionsMenu, &QMenu::aboutToShow, this,
            [this] { m_menus.startAtLogin->setChecked(loginEntry().isEnabled()); });
    connect(m_menus.startAtLogin, &QAction::triggered, this, &MainWindow::setStartAtLogin);
    connect(m_menus.encyclopedia, &QAction::triggered, m_alerts,
            &AlertDispatcher::openEncyclopedia);
    connect(m_menus.makerSite, &QAction::triggered, this,
            [this] { m_alerts->openMakerSite(kMakerDomain, QStringLiteral(TREMORIA_VERSION)); });
}

void MainWindow::startUp()
{
    // The hidden speech page is created when it is first needed, not here.
    setWindowTitle(QStringLiteral("Tremoria in Italia (Dalbren - %1) ver. %2")
                       .arg(kMakerDomain, QStringLiteral(TREMORIA_VERSION)));
    m_menus.openGroup->setEnabled(false);
    m_alerts->setUtilityFolder(defaultUtilityFolder());
    showCompanionMenus();
    m_columnHeader->setText(columnHeaderCaption());
    alignHeader(m_columnHeader, m_eventList, font());

    if (!m_tray) {
        m_tray = new TrayIcon(this);
        connect(m_tray, &TrayIcon::refreshRequested, m_strip.refreshButton, &QPushButton::click);
        connect(m_tray, &TrayIcon::showRequested, this, &MainWindow::showInFront);
        connect(m_tray, &TrayIcon::quitRequested, this, &MainWindow::quit);
        connect(m_tray, &TrayIcon::preferencesRequested, this, &MainWindow::openPreferences);
        connect(m_alerts, &AlertDispatcher::notificationUndelivered, m_tray,
                &TrayIcon::showUndelivered);
        m_tray->watchWindow(this);
    }

    m_settingsRead = readMonitorSettings(SettingsStore());
    applySettings(m_settingsRead);
    showListSettings();
    m_maps->setHomeAndService(m_settingsRead.values.rules.home, m_cycle->service());
    placeWindow();
    // Placed again with the frame once the window manager has framed the window: the title
    // bar and the borders then count in the stored size and on the screen.
    FrameWatch::whenFramed(this, [this] { placeWindow(); });
    if (!m_settingsRead.moved.isEmpty())
        setStatus(m_settingsRead.moved);
    if (!m_settingsRead.badValues.isEmpty())
        setStatus(badValuesText(m_settingsRead.badValues));
    if (!m_settingsRead.failure.isEmpty()) {
        setStatus(m_settingsRead.failure);
        return;
    }
    if (mapProgramNamed(m_menus.mapMenu->title()) == MapProgram::GoogleEarth) {
        m_menus.openGroup->setEnabled(true);
        m_strip.single->setEnabled(true);
    }
}

void MainWindow::placeWindow()
{
    // The screen the stored place lies on, else the one the window would open on.
    QScreen *on = m_storedPlace ? QGuiApplication::screenAt(*m_storedPlace) : nullptr;
    if (!on)
        on = screen();
    if (!on)
        return;
    // None until the window manager has framed the window. Asking also has the toolkit read the
    // frame afresh, so the move below is made with the frame it knows.
    const WindowGeometry placed =
        placeMainWindow(QSize(heldOuterWidth(on), m_outerHeight), m_storedPlace,
                        FrameWatch::frameMargins(this), on->availableGeometry());
    resize(placed.client.size());
    move(placed.frame.topLeft());
}

int MainWindow::heldOuterWidth(const QScreen *on)
{
    const int held = px(kOuterWidth);
    return on ? std::min(held, on->availableGeometry().width()) : held;
}

void MainWindow::openPreferences()
{
    // Not waited for: the monitor goes on while the dialog is open.
    MonitorSettings &values = m_settingsRead.values;
    Preferences shown;
    shown.service = m_cycle->service();
    shown.rules = values.rules;
    shown.notifications = values.notifications;
    shown.criticalFrom = values.criticalFrom;
    shown.closeToTray = values.closeToTray;
    shown.startAtLogin = loginEntry().isEnabled();
    auto *dialog = new PreferencesDialog(shown, m_strip.threshold->text(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog, shown] {
        const Preferences &taken = dialog->preferences();
        MonitorSettings &values = m_settingsRead.values;
        m_cycle->setService(taken.service);
        values.rules = taken.rules;
        values.notifications = taken.notifications;
        values.criticalFrom = taken.criticalFrom;
        values.closeToTray = taken.closeToTray;
        showListSettings();
        // Only a change made in the dialog: the menu may have changed the entry meanwhile.
        if (taken.startAtLogin != shown.startAtLogin)
            setStartAtLogin(taken.startAtLogin);
        m_maps->setHomeAndService(values.rules.home, m_cycle->service());
        // Events from the service just chosen, not at the end of the countdown.
        if (taken.service != shown.service)
            m_cycle->refreshNow();
    });
    dialog->open();
}

Autostart MainWindow::loginEntry() const
{
    return Autostart(Autostart::userConfigFolder(),
                     Autostart::programToRecord(QCoreApplication::applicationFilePath()));
}

void MainWindow::setStartAtLogin(bool enabled)
{
    const Autostart entry = loginEntry();
    QString failure;
    if (!entry.setEnabled(enabled, &failure))
        setStatus(failure);
    m_menus.startAtLogin->setChecked(entry.isEnabled());
}

void MainWindow::showCompanionMenus()
{
    for (QAction *entry : {m_menus.sapi5, m_menus.sapi5Setup, m_menus.sapi5Separator, m_menus.sapi4,
                           m_menus.sapi4Setup, m_menus.sapi4Separator})
        entry->setVisible(false);
    m_menus.messageMenu->menuAction()->setVisible(false);
    // One speech program is offered: the SAPI 5 one when it is there, else the SAPI 4 one.
    if (m_alerts->isPresent(QStringLiteral("Parlon5.exe"))) {
        for (QAction *entry : {m_menus.sapi5, m_menus.sapi5Setup, m_menus.sapi5Separator})
            entry->setVisible(true);
    } else if (m_alerts->isPresent(QStringLiteral("Parlon4.exe"))) {
        for (QAction *entry : {m_menus.sapi4, m_menus.sapi4Setup, m_menus.sapi4Separator})
            entry->setVisible(true);
    }
    if (m_alerts->isPresent(QStringLiteral("Textel.exe")))
        m_menus.messageMenu->menuAction()->setVisible(true);
}

void MainWindow::applySettings(const SettingsRead &read)
{
    const MonitorSettings &v = read.values;
    m_cycle->setService(v.fdsnService);
    m_alerts->setSpeechSite(QUrl(v.speechService));
    m_cycle->client()->setMaxReplyBytes(qint64(v.maxReplyMegabytes * 1024 * 1024));
    // Far beyond any screen, a stored value would overflow the pixels; the window is brought
    // onto the screen afterwards.
    const auto pixels = [](double twips) {
        constexpr double kFar = 1e6;
        return qRound(std::clamp(twips / kTwipsPerPixel, -kFar, kFar));
    };
    // The size and place the window was built with stand for the keys that are not read.
    m_outerHeight = frameGeometry().height();
    QPoint place = pos();
    // In the order of the keys: each that was read takes effect, those after an unreadable
    // one do not.
    const std::function<void()> apply[kSettingKeys] = {
        [&] { m_strip.single->setCheckState(v.single); },
        [&] { m_strip.autoDisplay->setCheckState(v.autoDisplay); },
        [&] { m_strip.threshold->setText(v.threshold); },
        [&] {
            m_cycle->setRefreshInterval(v.refreshInterval);
            showChoice(m_strip.intervalChoices, v.refreshInterval);
        },
        [&] { m_menus.sapi5->setChecked(v.sapi5); },
        [&] { m_menus.sapi4->setChecked(v.sapi4); },
        [&] { m_menus.messagesOn->setChecked(v.messages); },
        [&] { m_outerHeight = pixels(v.height); },
        // The layout holds the outer width: a stored width would not last.
        [] {},
        [&] { place.setY(pixels(v.top)); },
        [&] { place.setX(pixels(v.left)); },
        [&] { m_menus.onlineVoice->setChecked(v.onlineVoice); },
        [&] { m_menus.mapMenu->setTitle(v.mapProgram); },
    };
    for (int key = 0; key < read.keysRead; ++key)
        apply[key]();
    // Without a stored place the window opens centred.
    m_storedPlace = place;
    if (read.hasRead(SettingKey::Y) && !v.placeStored)
        m_storedPlace.reset();
}

void MainWindow::SaveSettings()
{
    MonitorSettings values;
    values.single = m_strip.single->checkState();
    values.autoDisplay = m_strip.autoDisplay->checkState();
    values.threshold = m_strip.threshold->text();
    values.refreshInterval = m_cycle->refreshInterval();
    values.sapi5 = m_menus.sapi5->isChecked();
    values.sapi4 = m_menus.sapi4->isChecked();
    values.messages = m_menus.messagesOn->isChecked();
    values.onlineVoice = m_menus.onlineVoice->isChecked();
    values.mapProgram = m_menus.mapMenu->title();
    values.fdsnService = m_cycle->service();
    values.notifications = m_settingsRead.values.notifications;
    values.criticalFrom = m_settingsRead.values.criticalFrom;
    values.maxReplyMegabytes = m_settingsRead.values.maxReplyMegabytes;
    values.closeToTray = m_settingsRead.values.closeToTray;
    values.closeToTrayTold = m_settingsRead.values.closeToTrayTold;
    values.rules = m_settingsRead.values.rules;
    SettingsStore store;
    writeMonitorSettings(store, values, {frameGeometry(), !(windowState() & kSizeLocked)},
                         m_settingsRead, kOuterWidth);
    if (store.status() != QSettings::NoError)
        qCWarning(lcApp) << "settings could not be written to" << store.fileName();
}

void MainWindow::quit()
{
    m_quitting = true;
    close();
}

bool MainWindow::closeIntoTray()
{
    if (m_quitting || !m_tray || !m_tray->isVisible() || !m_settingsRead.values.closeToTray)
        return false;
    SaveSettings();
    hide();
    m_inTray = true;
    // The monitor lives on in the tray: the map windows, when closed later, do not end it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    MonitorSettings &values = m_settingsRead.values;
    if (!values.closeToTrayTold) {
        values.closeToTrayTold = true;
        m_alerts->notify(
            {{QString(),
              QStringLiteral("Tremoria continua a controllare i terremoti dall'area di notifica"),
              QStringLiteral("La finestra torna con un clic sull'icona; per uscire, \"Esci\" nel "
                             "suo menu."),
              false}});
    }
    return true;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (closeIntoTray()) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_closed)
        return;
    m_closed = true;
    // The monitor ends with this window, whatever else is open.
    QGuiApplication::setQuitOnLastWindowClosed(true);
    SaveSettings();
    // Each file stands alone: one that is missing or cannot go does not keep the others.
    const QString folder = TempFolder();
    if (!folder.isEmpty()) {
        MapPresenter::removeMapFiles(folder);
        QFile::remove(folder + QStringLiteral("test.mp3"));
    }
    for (QTimer *timer : {m_countdown, m_autoDisplayTimer, m_openMapTimer})
        timer->stop();
    // The other windows go with this one, without asking them.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window != this && window->isVisible())
            window->hide();
    }
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    LayoutMainWindow();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == centralWidget() && event->type() == QEvent::Resize)
        LayoutMainWindow();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::LayoutMainWindow()
{
    // The user may change the height; the outer width always comes back to 14800 twips, or to
    // the screen's width on a narrower screen.
    const int outerWidth = heldOuterWidth(screen());
    if (!(windowState() & kSizeLocked) && frameGeometry().width() != outerWidth) {
        const int frame = frameGeometry().width() - width();
        resize(outerWidth - frame, height());
    }
    layOut(m_columnHeader, m_eventList, m_strip.frame, centralWidget()->size());
}

void MainWindow::onTimer1Tick()
{
    const CountdownTick tick = m_cycle->tick(m_strip.stop->isChecked());
    if (tick.failed)
        setStatus(kTickFailure);
    else if (!tick.shown.isEmpty())
        m_strip.secondsLeft->setText(tick.shown);
}

void MainWindow::newINGV()
{
    m_cycle->newINGV();
}

void MainWindow::refreshNow()
{
    m_strip.refreshButton->click();
}

void MainWindow::showInFront()
{
    // A maximised window stays maximised; only the minimised state goes.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    m_inTray = false;
    show();
    raise();
    activateWindow();
}

void MainWindow::onEventsRead()
{
    const QList<Event> &events = m_cycle->catalog()->events();
    NewEventSwitches switches;
    switches.voice = m_alerts->voiceSwitches(m_menus.sapi5->isChecked(), m_menus.sapi4->isChecked(),
                                             m_menus.onlineVoice->isChecked());
    switches.messages = m_menus.messagesOn->isChecked();
    switches.textelPresent = m_alerts->isPresent(QStringLiteral("Textel.exe"));
    switches.autoDisplay = m_strip.autoDisplay->checkState();
    switches.notifications = m_settingsRead.values.notifications;
    switches.criticalFrom = m_settingsRead.values.criticalFrom;
    switches.rules = m_settingsRead.values.rules;
    bool isNumber = false;
    const double threshold = m_strip.threshold->text().toDouble(&isNumber);
    if (isNumber)
        switches.listThreshold = threshold;
    switches.now = Clock::now().time();
    const NewEventPlan plan = m_planner.plan(events, switches, Clock::nowUtc());
    m_newestEvent = plan.newestSummary;
    if (!plan.isNew() && plan.older == 0)
        return;
    if (m_tray)
        m_tray->addUnseen(plan.newIds);
    m_rows->setNewIds(QSet<QString>(plan.newIds.cbegin(), plan.newIds.cend()));
    // The caption tells of the most important event; the history keeps every line, and what
    // the alerts may say of a failing voice comes after and only there.
    for (qsizetype i = 0; i < plan.statusLines.size(); ++i) {
        if (i == 0)
            setStatus(plan.statusLines.at(i));
        else
            noteInHistory(plan.statusLines.at(i));
    }
    // The quake stays in the caption over the refreshes that bring nothing new.
    m_captionHoldsEvent = plan.isNew();
    if (plan.older > 0) {
        if (plan.isNew())
            noteInHistory(olderEventsLine(plan.older));
        else
            setStatus(olderEventsLine(plan.older));
    }
    if (!plan.isNew())
        return;
    if (!plan.sentences.isEmpty())
        m_planner.setAnnounceText(m_alerts->announceAll(plan.sentences, plan.voice));
    for (const QString &message : plan.messages)
        m_alerts->sendMessage(message);
    m_alerts->notify(plan.notifications);
    if (plan.autoDisplay) {
        setListAlert(true);
        m_autoDisplayTimer->start();
    }
}

void MainWindow::noteAlertFailure(const QString &reason)
{
    // A voice that fails fails again at every event: the history hears of it once a run, and
    // the caption goes on telling of the event.
    if (m_alertFailuresNoted.contains(reason))
        return;
    m_alertFailuresNoted.insert(reason);
    noteInHistory(Clock::now().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" - ") +
                  reason);
}

void MainWindow::showFocusedRow()
{
    // A display of its own is on its way while Timer2 runs.
    if (m_autoDisplayTimer->isActive())
        return;
    GH(MapRequest::focused());
}

void MainWindow::onNotificationAction(const QString &eventId, const QString &action)
{
    if (action == QLatin1String("dettagli")) {
        openEventPage(eventId);
        return;
    }
    const QModelIndex row = m_rows->indexOfId(eventId);
    if (!row.isValid()) {
        setStatus(QStringLiteral("L'evento non è più nell'elenco"));
        return;
    }
    m_eventList->setCurrentIndex(row);
    showFocusedRow();
}

void MainWindow::openEventPage(const QString &eventId)
{
    const QUrl page = eventPageUrl(m_cycle->service(), eventId);
    if (page.isEmpty())
        setStatus(QStringLiteral("Nessuna pagina dell'evento per questo servizio FDSN"));
    else
        m_alerts->open(page);
}

void MainWindow::onListsReady()
{
    // The forms of the event lines, whatever the locale: a short date in the C locale
    // ("13 Dec 2026") does not fit its label, an Italian one has a two-digit year.
    const QDateTime refreshed = Clock::now();
    const QString now = refreshed.toString(QStringLiteral("HH:mm:ss"));
    m_strip.lastRefreshLabel->setText(refreshed.toString(QStringLiteral("dd/MM/yyyy")) +
                                      QStringLiteral(" - ") + now);
    if (m_tray)
        m_tray->setNewest(m_newestEvent, now);
}

void MainWindow::onDataStale()
{
    const ServiceWatch &watch = m_cycle->watch();
    const QString notice = staleNotice(watch.since().secsTo(Clock::nowUtc()), watch.reason());
    noteInHistory(notice);
    if (m_settingsRead.values.notifications) {
        const QDateTime since = watch.since().toLocalTime();
        const QString when = since.date() == Clock::now().date()
                                 ? QStringLiteral("alle ") + since.toString(QStringLiteral("HH:mm"))
                                 : since.toString(QStringLiteral("'il' dd/MM/yyyy 'alle' HH:mm"));
        Notification notification;
        notification.summary = notice;
        notification.body =
            (watch.lastData().isValid() ? QStringLiteral("Ultimi dati ricevuti %1.")
                                        : QStringLiteral("Nessun dato dall'avvio, %1."))
                .arg(when) +
            QStringLiteral(" Tremoria continua a riprovare.");
        m_alerts->notify({notification});
    }
    showStaleMarks();
}

void MainWindow::onDataBack(qint64 seconds, bool hadData)
{
    noteInHistory(dataBackText(seconds, hadData));
    showStaleMarks();
}

void MainWindow::showStaleMarks()
{
    const ServiceWatch &watch = m_cycle->watch();
    const bool stale = watch.isStale();
    const QString why = stale ? staleSinceText(watch.since().toLocalTime(), Clock::now().date(),
                                               watch.lastData().isValid(), watch.reason())
                              : QString();
    // The rows stay readable: greyed, not hidden, their new-event marks kept.
    QPalette rows = m_eventList->palette();
    rows.setColor(QPalette::Text, stale ? kStaleRowColour
                                        : QApplication::palette(m_eventList).color(QPalette::Text));
    m_eventList->setPalette(rows);
    QLabel *stamp = m_strip.lastRefreshLabel;
    const QPalette plain = QApplication::palette(stamp);
    QPalette colours = stamp->palette();
    colours.setColor(QPalette::WindowText,
                     stale ? kStaleStampInk : plain.color(QPalette::WindowText));
    colours.setColor(QPalette::Window, stale ? kStaleStampBack : plain.color(QPalette::Window));
    stamp->setPalette(colours);
    stamp->setAutoFillBackground(stale);
    stamp->setToolTip(plainToolTip(why));
    m_busy->setToolTip(plainToolTip(why)); // the bar lies over the stamp while a refresh waits
    if (m_tray)
        m_tray->setStale(why);
}

void MainWindow::Sorta()
{
    // Any caption but the reply order's stands for the text order, as the menu only ever
    // shows the two.
    m_rows->setOrder(m_menus.order->text() == listOrderCaption(ListOrder::Normal)
                         ? ListOrder::Normal
                         : ListOrder::Descending);
}

void MainWindow::showListSettings()
{
    m_rows->setHome(m_settingsRead.values.rules.home);
    m_rows->setService(m_cycle->service());
}

QString MainWindow::eventIdAt(int row) const
{
    return m_rows->index(row).data(EventListModel::EventIdRole).toString();
}

void MainWindow::setStatus(const QString &text)
{
    qCDebug(lcApp).noquote() << "status:" << text;
    m_captionHoldsEvent = false;
    m_strip.statusLabel->setText(text);
    // The combo lies over the status caption: it shows the newest message and keeps the last
    // ones, however long the monitor runs, each with its time.
    m_strip.history->addEntry(historyEntry(text, Clock::now().time()), true);
}

void MainWindow::showInCaption(const QString &text)
{
    qCDebug(lcApp).noquote() << "caption:" << text;
    if (m_captionHoldsEvent)
        return;
    m_strip.statusLabel->setText(text);
    m_strip.history->setCaption(historyEntry(text, Clock::now().time()));
}

void MainWindow::noteInHistory(const QString &text)
{
    qCDebug(lcApp).noquote() << "history:" << text;
    m_strip.history->addEntry(historyEntry(text, Clock::now().time()), false);
}

void MainWindow::onVoiceClick(QAction *clicked)
{
    // The clicked entry has already toggled itself; at most one of the three stays checked.
    for (QAction *voice : {m_menus.sapi5, m_menus.sapi4, m_menus.onlineVoice}) {
        if (voice != clicked)
            voice->setChecked(false);
    }
}

void MainWindow::setListAlert(bool alert)
{
    QPalette colours = m_eventList->palette();
    colours.setColor(QPalette::Base, alert ? kListAlertColour : kListColour);
    m_eventList->setPalette(colours);
}

void MainWindow::onTimer2Tick()
{
    m_autoDisplayTimer->stop();
    setListAlert(false);
    GH(MapRequest::newest());
}

void MainWindow::onTimer3Tick()
{
    m_openMapTimer->stop();
    const QString folder = TempFolder();
    if (!folder.isEmpty())
        m_alerts->open(QUrl::fromLocalFile(MapPresenter::mapFilePath(folder)));
}

MapContext MainWindow::mapContext() const
{
    MapContext context;
    const EventCatalog *catalog = m_cycle->catalog();
    context.listed = catalog->listed();
    context.textOrder = catalog->textOrder();
    context.order = m_rows->order();
    context.focusedRow = m_eventList->currentIndex().row();
    context.filterText = m_strip.filter->text();
    context.single = m_strip.single->checkState() == Qt::Checked;
    // A caption of no map program, as a settings file edited by hand may hold, draws the map
    // file: the group and "Singolo" stay off, as for any map but Google Earth.
    context.mapProgram =
        mapProgramNamed(m_menus.mapMenu->title()).value_or(MapProgram::GoogleEarth);
    return context;
}

void MainWindow::GH(const MapRequest &request)
{
    showMap(request, mapContext());
}

void MainWindow::showMap(const MapRequest &request, const MapContext &context)
{
    const MapDisplay display = m_maps->GH(request, context);
    if (!display.failure.isEmpty())
        setStatus(display.failure);
    if (display.mapFileWritten)
        m_openMapTimer->start();
}

void MainWindow::onOpenGroup()
{
    m_maps->clearGroup();
    // One context for the whole group, and the selected rows from the selection itself, in
    // the order of the list.
    const MapContext context = mapContext();
    for (const int row : m_eventList->selectedRowNumbers())
        showMap(MapRequest::groupRow(row), context);
    showMap(MapRequest::groupEnd(), context);
}

void MainWindow::chooseMapProgram(MapProgram program)
{
    m_menus.mapMenu->setTitle(mapProgramCaption(program));
    const bool earth = program == MapProgram::GoogleEarth;
    m_menus.openGroup->setEnabled(earth);
    m_strip.single->setEnabled(earth);
    if (program != MapProgram::EventMap)
        return;
    QString failure;
    if (!m_maps->showEventMap(&failure))
        setStatus(failure);
}

QStringList MainWindow::hiddenList(int index) const
{
    return m_cycle->hiddenList(index);
}

QString MainWindow::utilityFolder() const
{
    return m_alerts->utilityFolder();
}

QString MainWindow::refreshInterval() const
{
    return m_cycle->refreshInterval();
}

MapViewer *MainWindow::mapViewer() const
{
    return m_maps->viewer();
}

QString MainWindow::fdsnService() const
{
    return m_cycle->service();
}

void MainWindow::setProgramFolder(const QString &folder)
{
    m_alerts->setProgramFolder(folder);
    m_maps->setProgramFolder(folder);
}

void MainWindow::setRequestTimeout(int milliseconds)
{
    m_cycle->setRequestTimeout(milliseconds);
}

void MainWindow::setRequestDeadline(int milliseconds)
{
    m_cycle->client()->setDeadline(milliseconds);
}

bool MainWindow::isRefreshing() const
{
    return m_cycle->isRefreshing();
}
