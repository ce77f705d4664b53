#include "app/mainwindow.h"

#include "alerts/alertdispatcher.h"
#include "alerts/companions.h"
#include "alerts/pushwatch.h"
#include "alerts/revisions.h"
#include "app/aboutbox.h"
#include "app/applog.h"
#include "app/columnheader.h"
#include "app/eventlistview.h"
#include "app/maprequests.h"
#include "app/preferencesdialog.h"
#include "app/pushstateview.h"
#include "app/staledataview.h"
#include "app/statushistory.h"
#include "app/trayicon.h"
#include "app/windowcontrols.h"
#include "common/appicon.h"
#include "common/clock.h"
#include "common/framewatch.h"
#include "desktop/autostart.h"
#include "feed/eventcatalog.h"
#include "feed/eventlistmodel.h"
#include "feed/fdsnquery.h"
#include "feed/listorder.h"
#include "feed/pushchannel.h"
#include "feed/refreshcycle.h"
#include "feed/tempfolder.h"
#include "feed/withdrawals.h"
#include "maps/mappresenter.h"
#include "settings/homeplaces.h"
#include "settings/settingsstore.h"
#include "settings/twips.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

namespace {

const QString kMakerDomain = QStringLiteral("www.dalbren.it");
// The fixed text of a failing countdown tick, closing double quote included.
const QString kTickFailure = QStringLiteral("Connessione ancora in esecuzione\"");

template <typename T> T *named(T *object, const char *name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : MainWindow(AlertEffects::desktop(), parent) {}

MainWindow::MainWindow(AlertEffects effects, QWidget *parent)
    : QMainWindow(parent), m_alerts(new AlertDispatcher(std::move(effects), this)),
      m_cycle(new RefreshCycle(this)), m_maps(new MapPresenter(this)),
      m_push(new PushChannel(this)), m_pushWatch(new PushWatch(this)),
      m_withdrawals(new WithdrawalCheck(this))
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
    setListAlert(m_eventList, false);
    m_strip = buildStrip(inner);
    m_busy = buildBusyIndicator(m_strip);
    m_status = new StatusHistory(m_strip.statusLabel, m_strip.history, this);
    m_stale = new StaleDataView(
        m_cycle, m_status, m_alerts, m_eventList, m_strip.lastRefreshLabel, m_busy,
        [this] { return m_settingsRead.values.notifications; }, this);
    m_countdown = m_cycle->timer();
    m_pushState = new PushStateView(m_push, menuBar(), m_status, this);
}

void MainWindow::wire()
{
    m_mapRequests = new MapRequests(this, m_maps, m_cycle->catalog(), m_rows, m_eventList, m_strip,
                                    m_menus, m_status, m_alerts);
    connect(m_countdown, &QTimer::timeout, this, &MainWindow::onTimer1Tick);

    // The refresh, step by step, in the order of its signals.
    connect(m_cycle, &RefreshCycle::status, this, &MainWindow::setStatus);
    connect(m_cycle, &RefreshCycle::progress, m_status, &StatusHistory::showProgress);
    connect(m_cycle, &RefreshCycle::eventCount, this, [this](const QString &count) {
        setFittedText(m_strip.eventCount, count, uiFont(9.75));
    });
    connect(m_cycle->catalog(), &EventCatalog::refreshed, this, &MainWindow::onEventsRead);
    connect(m_withdrawals, &WithdrawalCheck::withdrawn, this, &MainWindow::onWithdrawn);
    connect(m_cycle, &RefreshCycle::busy, m_busy, &QWidget::setVisible);
    connect(m_cycle, &RefreshCycle::listsReady, this, &MainWindow::onListsReady);
    connect(m_cycle, &RefreshCycle::refreshEnded, this, &MainWindow::refreshEnded);
    connect(m_strip.threshold, &QLineEdit::textChanged, m_cycle, &RefreshCycle::setThreshold);
    connect(m_strip.filter, &QLineEdit::textChanged, m_cycle, &RefreshCycle::setFilterText);
    m_cycle->setThreshold(m_strip.threshold->text());
    // The interval's chooser opens on the interval in use.
    showChoice(m_strip.intervalChoices, m_cycle->refreshInterval());
    connect(m_alerts, &AlertDispatcher::failure, this, &MainWindow::setStatus);
    connect(m_alerts, &AlertDispatcher::alertFailure, m_status, &StatusHistory::noteOnce);
    connect(m_alerts, &AlertDispatcher::notificationAction, this,
            &MainWindow::onNotificationAction);
    connect(m_eventList, &EventListView::eventPageRequested, this, [this](int row) {
        openEventPage(m_rows->index(row).data(EventListModel::EventIdRole).toString());
    });
    connect(m_eventList, &EventListView::feltReportRequested, this, [this](int row) {
        openFeltReport(m_rows->index(row).data(EventListModel::EventIdRole).toString());
    });

    connect(m_strip.refreshButton, &QPushButton::clicked, this, [this] {
        if (m_cycle->refreshNow())
            return;
        const QDateTime notBefore = m_cycle->askNotBefore();
        if (notBefore.isValid())
            setStatus(QStringLiteral("Il servizio ha chiesto di attendere: prossima richiesta "
                                     "alle ") +
                      notBefore.toLocalTime().toString(QStringLiteral("HH:mm:ss")));
        else
            setStatus(kTickFailure);
    });

    // A pushed quake asks the list's provider at once, and is told early when it waits.
    m_pushWatch->setAskProvider([this] { return m_cycle->refreshNow(); });
    m_pushWatch->setSwitches([this] { return newEventSwitches(); });
    m_pushWatch->setPlaces(provincialCapitals());
    connect(m_push, &PushChannel::frameRead, this, [this](const PushReading &reading) {
        // "Stop" holds the list as it is: a push neither refreshes it nor speaks for it.
        if (!m_strip.stop->isChecked())
            m_pushWatch->take(reading, m_cycle->catalog()->events());
    });
    // After the planner has read the refresh's events (EventCatalog::refreshed comes first).
    connect(m_cycle, &RefreshCycle::refreshEnded, this,
            [this] { m_pushWatch->refreshEnded(m_cycle->catalog()->events()); });
    connect(m_pushWatch, &PushWatch::notice, this,
            [this](const Notification &notification) { m_alerts->notify({notification}); });
    // "Segnalato da EMSC …" stands in the caption over the refreshes until the list's own word
    // comes.
    connect(m_pushWatch, &PushWatch::note, this, [this](const QString &line) {
        setStatus(line);
        m_status->holdCaption(true);
    });
    connect(m_pushWatch, &PushWatch::announce, this, &MainWindow::onPushAnnouncement);
    connect(m_strip.intervalChoices, &QComboBox::activated, this,
            [this](int index) { m_cycle->pickInterval(m_strip.intervalChoices->itemText(index)); });

    connect(m_menus.order, &QAction::triggered, this, [this] {
        m_rows->setOrder(otherOrder(m_rows->order()));
        m_menus.order->setText(listOrderCaption(m_rows->order()));
    });
    // The map of all events follows the catalog as the list does.
    m_maps->setCatalog(m_cycle->catalog());
    connect(m_maps, &MapPresenter::eventPageRequested, this, &MainWindow::openEventPage);
    connect(m_maps, &MapPresenter::feltReportRequested, this, &MainWindow::openFeltReport);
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
            [this] { m_menus.startAtLogin->setChecked(Autostart::ofThisProgram().isEnabled()); });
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
    showCompanionEntries(m_menus, m_alerts->isPresent(QStringLiteral("Parlon5.exe")),
                         m_alerts->isPresent(QStringLiteral("Parlon4.exe")),
                         m_alerts->isPresent(QStringLiteral("Textel.exe")));
    m_columnHeader->setText(columnHeaderCaption());
    alignHeader(m_columnHeader, m_eventList, font());

    m_settingsRead = readMonitorSettings(SettingsStore());
    m_binder.apply(m_settingsRead);
    showHomeAndService();
    m_geometry.place();
    FrameWatch::whenFramed(this, [this] { m_geometry.place(); });
    if (!m_settingsRead.moved.isEmpty())
        setStatus(m_settingsRead.moved);
    if (!m_settingsRead.badValues.isEmpty())
        setStatus(badValuesText(m_settingsRead.badValues));
    if (!m_settingsRead.failure.isEmpty()) {
        setStatus(m_settingsRead.failure);
        return;
    }
    m_mapRequests->showProgramChoice();
    setPushService(m_settingsRead.values.pushService);
}

void MainWindow::setPushService(const QString &address)
{
    // Empty, or no WebSocket address (the settings have named it): the channel is off.
    const QUrl url = pushServiceUrl(address);
    if (url.isEmpty()) {
        m_push->stop();
    } else if (url != m_push->address()) {
        m_pushWatch->setSource(pushSourceName(url));
        m_push->start(url);
    }
    m_pushState->update();
}

void MainWindow::openPreferences()
{
    // Not waited for: the monitor goes on while the dialog is open.
    const Preferences shown = preferencesOf(m_settingsRead.values, m_cycle->service(),
                                            Autostart::ofThisProgram().isEnabled());
    auto *dialog = new PreferencesDialog(shown, m_strip.threshold->text(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog, shown] {
        const Preferences &taken = dialog->preferences();
        m_cycle->setService(taken.service);
        takePreferences(m_settingsRead.values, taken);
        showHomeAndService();
        setPushService(taken.pushService);
        // Only a change made in the dialog: the menu may have changed the entry meanwhile.
        if (taken.startAtLogin != shown.startAtLogin)
            setStartAtLogin(taken.startAtLogin);
        // Events from the service just chosen, not at the end of the countdown.
        if (taken.service != shown.service)
            m_cycle->refreshNow();
    });
    dialog->open();
}

void MainWindow::setStartAtLogin(bool enabled)
{
    const Autostart entry = Autostart::ofThisProgram();
    QString failure;
    if (!entry.setEnabled(enabled, &failure))
        setStatus(failure);
    m_menus.startAtLogin->setChecked(entry.isEnabled());
}

void MainWindow::SaveSettings()
{
    SettingsStore store;
    writeMonitorSettings(store, m_binder.collect(m_settingsRead.values), m_geometry.current(),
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
              false, QString()}});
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
    m_countdown->stop();
    m_push->stop();
    m_pushState->update();
    m_mapRequests->stop();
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
    m_geometry.holdWidth();
    layOut(m_columnHeader, m_eventList, m_strip.frame, centralWidget()->size());
}

void MainWindow::onTimer1Tick()
{
    const CountdownTick tick = m_cycle->tick(m_strip.stop->isChecked());
    m_pushWatch->tick();
    if (tick.failed)
        setStatus(kTickFailure);
    else if (!tick.shown.isEmpty())
        setFittedText(m_strip.secondsLeft, tick.shown, uiFont(9.75));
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

NewEventSwitches MainWindow::newEventSwitches() const
{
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
    return switches;
}

void MainWindow::onEventsRead(const EventChanges &changes)
{
    const bool announced = announceNewEvents();
    announceRevisions(changes.updated, announced);
    // Events gone while still inside the twenty days and above the threshold may have been
    // withdrawn: the provider is asked about each.
    if (m_planner.hasRefreshed() && !changes.removed.isEmpty()) {
        const NewEventSwitches switches = newEventSwitches();
        const QList<Event> candidates =
            withdrawalCandidates(changes.removed, Clock::now().date(), switches.listThreshold);
        if (!candidates.isEmpty())
            m_withdrawals->check(m_cycle->service(), candidates);
    }
}

bool MainWindow::announceNewEvents()
{
    const NewEventPlan plan = m_planner.plan(m_cycle->catalog()->events(), newEventSwitches(),
                                             Clock::nowUtc(), m_pushWatch->reports());
    m_newestEvent = plan.newestSummary;
    m_rows->addSilentReasons(plan.silent);
    // Events announced from a push before the list had them are new rows all the same.
    if (!plan.isNew() && plan.older == 0 && plan.toldEarly.isEmpty())
        return false;
    if (m_tray)
        m_tray->addUnseen(plan.newIds);
    m_rows->setNewIds(QSet<QString>(plan.newIds.cbegin(), plan.newIds.cend()));
    if (plan.isNew())
        tell(plan);
    else
        m_status->holdCaption(false);
    if (plan.older > 0) {
        if (plan.isNew())
            m_status->note(olderEventsLine(plan.older));
        else
            setStatus(olderEventsLine(plan.older));
    }
    if (!plan.isNew())
        return false;
    if (const std::optional<QString> said = m_alerts->carryOut(plan))
        m_planner.setAnnounceText(*said);
    if (plan.autoDisplay)
        m_mapRequests->showNewestSoon();
    return true;
}

void MainWindow::announceRevisions(const QList<EventUpdate> &updates, bool quiet)
{
    if (updates.isEmpty())
        return;
    const NewEventPlan plan = planRevisions(updates, newEventSwitches());
    if (!plan.isNew()) {
        m_alerts->notify(plan.notifications);
        return;
    }
    // Told after all: no longer silent.
    QHash<QString, QString> told;
    for (const Event &event : plan.events)
        told.insert(event.id, QString());
    m_rows->addSilentReasons(told);
    if (quiet) {
        for (const QString &line : plan.statusLines)
            m_status->note(line);
    } else {
        tell(plan);
    }
    m_alerts->carryOut(plan);
}

void MainWindow::onWithdrawn(const Event &event)
{
    const QString line =
        QStringLiteral("Evento ritirato: M %1 %2, %3")
            .arg(event.magnitudeText.trimmed(), event.place.trimmed(), event.localTimeText);
    // A quake held in the caption keeps it, unless it is the one withdrawn.
    if (m_status->isCaptionHeld() && m_captionEvent != event.id)
        m_status->note(line);
    else
        setStatus(line);
    m_alerts->closeNotifications(event.id);
}

void MainWindow::tell(const NewEventPlan &plan)
{
    // The caption tells of the most important event; the history keeps every line, and what
    // the alerts may say of a failing voice comes after and only there.
    for (qsizetype i = 0; i < plan.statusLines.size(); ++i) {
        if (i == 0)
            setStatus(plan.statusLines.at(i));
        else
            m_status->note(plan.statusLines.at(i));
    }
    // The quake stays in the caption over the refreshes that bring nothing new.
    m_status->holdCaption(true);
    m_captionEvent = plan.events.isEmpty() ? QString() : plan.events.first().id;
}

void MainWindow::onPushAnnouncement(const NewEventPlan &plan)
{
    tell(plan);
    if (const std::optional<QString> said = m_alerts->carryOut(plan))
        m_planner.setAnnounceText(*said);
}

void MainWindow::onNotificationAction(const QString &eventId, const QString &action)
{
    if (action == QLatin1String("dettagli")) {
        openEventPage(eventId);
        return;
    }
    if (action == QLatin1String("sentito")) {
        openFeltReport(eventId);
        return;
    }
    m_mapRequests->showEvent(eventId);
}

void MainWindow::openEventPage(const QString &eventId)
{
    const QUrl page = eventPageUrl(m_cycle->service(), eventId);
    if (page.isEmpty())
        setStatus(QStringLiteral("Nessuna pagina dell'evento per questo servizio FDSN"));
    else
        m_alerts->open(page);
}

void MainWindow::openFeltReport(const QString &eventId)
{
    const QUrl questionnaire = feltReportUrl(m_cycle->service(), eventId);
    if (questionnaire.isEmpty())
        setStatus(QStringLiteral("Nessun questionario \"L'hai sentito?\" per questo evento"));
    else
        m_alerts->open(questionnaire);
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

void MainWindow::Sorta()
{
    // Any caption but the reply order's stands for the text order, as the menu only ever
    // shows the two.
    m_rows->setOrder(m_menus.order->text() == listOrderCaption(ListOrder::Normal)
                         ? ListOrder::Normal
                         : ListOrder::Descending);
}

void MainWindow::showHomeAndService()
{
    m_rows->setHome(m_settingsRead.values.rules.home);
    m_rows->setService(m_cycle->service());
    m_pushWatch->setService(m_cycle->service());
    m_alerts->setService(m_cycle->service());
    m_maps->setHomeAndService(m_settingsRead.values.rules.home, m_cycle->service());
}

void MainWindow::setStatus(const QString &text)
{
    m_status->show(text);
}

void MainWindow::attachTray(TrayIcon *tray)
{
    m_tray = tray;
    connect(tray, &TrayIcon::refreshRequested, m_strip.refreshButton, &QPushButton::click);
    connect(tray, &TrayIcon::showRequested, this, &MainWindow::showInFront);
    connect(tray, &TrayIcon::quitRequested, this, &MainWindow::quit);
    connect(tray, &TrayIcon::preferencesRequested, this, &MainWindow::openPreferences);
    connect(m_alerts, &AlertDispatcher::notificationUndelivered, tray, &TrayIcon::showUndelivered);
    connect(m_stale, &StaleDataView::staleChanged, tray, &TrayIcon::setStale);
    m_pushState->attachTray(tray);
    tray->watchWindow(this);
}
