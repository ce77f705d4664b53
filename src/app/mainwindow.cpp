#include "app/mainwindow.h"

#include "alerts/alertdispatcher.h"
#include "alerts/companions.h"
#include "app/applog.h"
#include "app/columnheader.h"
#include "app/refreshcycle.h"
#include "app/settingsstore.h"
#include "app/twips.h"
#include "feed/listorder.h"
#include "feed/tempfolder.h"
#include "maps/mappresenter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStringListModel>
#include <QStyle>
#include <QTime>
#include <QTimer>

namespace {

const QString kMakerDomain = QStringLiteral("www.dalbren.it");
const QString kNormale = QStringLiteral("Normale");
const QString kDecrescente = QStringLiteral("Decrescente");
const QString kGoogleEarth = QStringLiteral("Google Earth");
const QString kGoogleMaps = QStringLiteral("Google Maps");
const QColor kListColour(192, 255, 255);
const QColor kListAlertColour(255, 192, 192);
// The fixed text of a failing countdown tick, closing double quote included.
const QString kTickFailure = QStringLiteral("Connessione ancora in esecuzione\"");

constexpr int kHeaderHeight = 225;
constexpr int kStripWidth = 14505;
constexpr int kStripHeight = 375;
constexpr int kOuterWidth = 14800;

// A window in one of these states keeps the size the window system gives it.
constexpr Qt::WindowStates kSizeLocked =
    Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

// The window is measured in twips for a narrow dialog font; these families have the widths
// of the fonts it was drawn for, so the texts fit their controls.
QFont fontOf(const char *family, QFont::StyleHint hint, double points)
{
    QFont font{QString::fromLatin1(family)};
    font.setStyleHint(hint);
    font.setPointSizeF(points);
    return font;
}

QFont uiFont(double points)
{
    return fontOf("Liberation Sans", QFont::SansSerif, points);
}

template <typename W>
W *place(QWidget *parent, const char *name, int left, int top, int width, int height)
{
    auto *widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(px(left), px(top), px(width), px(height));
    return widget;
}

template <typename T> T *named(T *object, const char *name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

QAction *menuAction(QObject *parent, const char *name, const QString &caption,
                    bool checkable = false)
{
    auto *action = named(new QAction(caption, parent), name);
    action->setCheckable(checkable);
    return action;
}

QLineEdit *boxOver(QWidget *strip, const char *name, int left, int top, int width, int height)
{
    auto *box = place<QLineEdit>(strip, name, left, top, width, height);
    box->setFrame(false);
    box->setAlignment(Qt::AlignCenter);
    box->setFont(uiFont(9.75));
    return box;
}

} // namespace

MainWindow::MainWindow(QWidget *parent) : MainWindow(AlertEffects::desktop(), parent) {}

MainWindow::MainWindow(AlertEffects effects, QWidget *parent)
    : QMainWindow(parent), m_alerts(new AlertDispatcher(std::move(effects), this)),
      m_cycle(new RefreshCycle(this)), m_maps(new MapPresenter(this))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tremoria"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/tremoria.png")));
    setFont(uiFont(8.25));
    m_alerts->setProgramFolder(QCoreApplication::applicationDirPath());

    buildControls();
    buildMenus();
    wire();
    resize(px(kOuterWidth), px(7900));
    m_countdown->start();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls()
{
    auto *inner = named(new QWidget(this), "inner");
    setCentralWidget(inner);
    // The inner area gets its new size after the window's own resize event: lay out then too.
    inner->installEventFilter(this);

    m_columnHeader = place<QLabel>(inner, "Label4", 0, 0, kOuterWidth, kHeaderHeight);
    m_columnHeader->setTextFormat(Qt::PlainText);

    m_eventList = named(new QListView(inner), "List1");
    m_rows = new QStringListModel(m_eventList);
    m_eventList->setModel(m_rows);
    m_eventList->setUniformItemSizes(true);
    m_eventList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_eventList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont listFont = fontOf("Liberation Mono", QFont::TypeWriter, 9.75);
    listFont.setFixedPitch(true);
    m_eventList->setFont(listFont);
    setListAlert(false);

    m_strip = named(new QWidget(inner), "Frame1");
    m_strip->resize(px(kStripWidth), px(kStripHeight));
    buildStrip(m_strip);

    m_countdown = m_cycle->timer();
    m_autoDisplayTimer = named(new QTimer(this), "Timer2");
    m_autoDisplayTimer->setInterval(10000);
    m_autoDisplayTimer->setSingleShot(true);
    m_openMapTimer = named(new QTimer(this), "Timer3");
    m_openMapTimer->setInterval(100);
    m_openMapTimer->setSingleShot(true);
}

void MainWindow::buildStrip(QWidget *strip)
{
    // Later children lie on top: each box is created after the control it covers.
    m_captions[0] = place<QLabel>(strip, "Label3_0", 60, 75, 435, 195);
    m_captions[0]->setText(QStringLiteral("Msg:"));
    m_statusLabel = place<QLabel>(strip, "Label2_0", 510, 30, 2205, 255);
    m_statusLabel->hide();
    m_history = place<QComboBox>(strip, "Combo3", 510, 30, 2505, 315);
    QPalette buttonFace = m_history->palette();
    buttonFace.setColor(QPalette::Base, buttonFace.color(QPalette::Button));
    m_history->setPalette(buttonFace);
    m_history->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    m_captions[1] = place<QLabel>(strip, "Label3_1", 3120, 75, 825, 195);
    m_captions[1]->setText(QStringLiteral("Data e ora:"));
    m_lastRefreshLabel = place<QLabel>(strip, "Label2_1", 3960, 30, 1965, 300);
    m_lastRefreshLabel->setAlignment(Qt::AlignCenter);
    m_lastRefreshLabel->setFont(uiFont(9.75));

    m_captions[2] = place<QLabel>(strip, "Label3_2", 5970, 75, 495, 195);
    m_captions[2]->setText(QStringLiteral("Soglia:"));
    m_thresholdChoices = place<QComboBox>(strip, "Combo1", 6480, 30, 645, 330);
    m_thresholdChoices->setFont(fontOf("Liberation Serif", QFont::Serif, 8.25));
    for (int tenths = 0; tenths <= 80; tenths += 5)
        m_thresholdChoices->addItem(QString::number(tenths / 10.0, 'f', 1));
    m_thresholdChoices->setCurrentIndex(0);
    m_threshold = boxOver(strip, "Text1", 6525, 60, 285, 240);
    m_threshold->setText(QStringLiteral("2.0"));
    m_threshold->setToolTip(
        QStringLiteral("Gli eventi sotto questo valore non saranno processati"));

    m_eventCount = place<QLabel>(strip, "Label1", 7160, 60, 405, 240);
    m_eventCount->setText(QStringLiteral("- - - -"));
    m_eventCount->setAlignment(Qt::AlignCenter);
    m_eventCount->setFont(uiFont(9.75));
    m_eventCount->setToolTip(QStringLiteral("Numero di eventi in elenco - max: 2000"));

    m_intervalChoices = place<QComboBox>(strip, "Combo2", 7650, 30, 705, 315);
    m_intervalChoices->addItems({QStringLiteral("360"), QStringLiteral("300"),
                                 QStringLiteral("240"), QStringLiteral("180"),
                                 QStringLiteral("120")});
    m_intervalChoices->setCurrentIndex(-1);
    m_secondsLeft = boxOver(strip, "Text2", 7680, 60, 375, 225);
    m_secondsLeft->setText(QStringLiteral("- - -"));
    m_secondsLeft->setReadOnly(true);
    m_secondsLeft->setToolTip(QStringLiteral("Secondi restanti per il prossimo aggiornamento"));

    // The check boxes are narrow: keep the gap between box and caption small so it fits.
    strip->setStyleSheet(QStringLiteral("QCheckBox { spacing: 2px; }"));
    m_stop = place<QCheckBox>(strip, "Check3", 8460, 60, 645, 255);
    m_stop->setText(QStringLiteral("Stop"));
    m_stop->setToolTip(QStringLiteral("Interrompe il conto alla rovescia"));
    m_single = place<QCheckBox>(strip, "Check2", 9360, 60, 825, 255);
    m_single->setText(QStringLiteral("Singolo"));
    m_single->setEnabled(false);
    m_single->setToolTip(QStringLiteral("Singola selezione Google Earth"));
    m_autoDisplay = place<QCheckBox>(strip, "Check1", 10260, 60, 645, 255);
    m_autoDisplay->setText(QStringLiteral("Auto"));
    m_autoDisplay->setChecked(true);
    m_autoDisplay->setToolTip(
        QStringLiteral("Usa automaticamente Google Earth-Maps per la visualizzazione"));

    m_filter = place<QLineEdit>(strip, "Text3", 11070, 30, 2175, 315);
    m_filter->setToolTip(QStringLiteral("Parola di filtro sui risultati"));

    m_refreshButton = place<QPushButton>(strip, "Command1", 13380, 30, 1035, 285);
    m_refreshButton->setText(QStringLiteral("Aggiorna"));
    m_refreshButton->setToolTip(QStringLiteral("Download manuale"));
}

void MainWindow::buildMenus()
{
    QMenuBar *bar = menuBar();

    m_help = menuAction(this, "Aiuto", QStringLiteral("Aiuto"));
    bar->addAction(m_help);

    m_voiceMenu = named(bar->addMenu(QStringLiteral("Sintesi Vocale")), "svg");
    m_sapi5 = menuAction(m_voiceMenu, "AttVoc5", QStringLiteral("Sapi 5"), true);
    m_sapi5Setup = menuAction(m_voiceMenu, "Config5", QStringLiteral("Configurazione"));
    m_sapi5Separator = menuAction(m_voiceMenu, "s5", QString());
    m_sapi5Separator->setSeparator(true);
    m_sapi4 = menuAction(m_voiceMenu, "AttVoc4", QStringLiteral("Sapi 4"), true);
    m_sapi4Setup = menuAction(m_voiceMenu, "Config4", QStringLiteral("Configurazione"));
    m_sapi4Separator = menuAction(m_voiceMenu, "s4", QString());
    m_sapi4Separator->setSeparator(true);
    m_onlineVoice = menuAction(m_voiceMenu, "asvg", QStringLiteral("TTs on-line"), true);
    m_onlineVoice->setChecked(true);
    m_tryVoice = menuAction(m_voiceMenu, "psvg", QStringLiteral("Prova voce"));
    m_voiceMenu->addActions({m_sapi5, m_sapi5Setup, m_sapi5Separator, m_sapi4, m_sapi4Setup,
                             m_sapi4Separator, m_onlineVoice, m_tryVoice});

    m_messageMenu = named(bar->addMenu(QStringLiteral("Invia SMS")), "InSms");
    m_messageSetup = menuAction(m_messageMenu, "ConfSms", QStringLiteral("Configurazione"));
    m_messagesOn = menuAction(m_messageMenu, "AttSms", QStringLiteral("Attivazione"), true);
    m_messageMenu->addActions({m_messageSetup, m_messagesOn});

    m_mapMenu = named(bar->addMenu(kGoogleMaps), "Gt");
    m_googleMaps = menuAction(m_mapMenu, "Gm", kGoogleMaps);
    m_googleEarth = menuAction(m_mapMenu, "Ge", kGoogleEarth);
    m_mapMenu->addActions({m_googleMaps, m_googleEarth});

    m_openGroup = menuAction(this, "Ag", QStringLiteral("Apri gruppo"));
    m_order = menuAction(this, "Sorted", kNormale);
    m_encyclopedia = menuAction(this, "Utilita", QStringLiteral("Utilità"));
    m_makerSite = menuAction(this, "VaiSito", kMakerDomain);
    bar->addActions({m_openGroup, m_order, m_encyclopedia, m_makerSite});
    // Start-up shows the entries of the companion programs it finds.
    for (QAction *entry :
         {m_sapi5, m_sapi5Setup, m_sapi5Separator, m_sapi4, m_sapi4Setup, m_sapi4Separator})
        entry->setVisible(false);
    m_messageMenu->menuAction()->setVisible(false);
}

void MainWindow::wire()
{
    connect(m_countdown, &QTimer::timeout, this, &MainWindow::onTimer1Tick);
    connect(m_autoDisplayTimer, &QTimer::timeout, this, &MainWindow::onTimer2Tick);
    connect(m_openMapTimer, &QTimer::timeout, this, &MainWindow::onTimer3Tick);
    connect(m_eventList, &QListView::doubleClicked, this, [this] {
        // A display of its own is on its way while Timer2 runs.
        if (m_autoDisplayTimer->isActive())
            return;
        QString selected;
        GH(selected);
    });

    // The refresh, step by step, in the order of its signals.
    connect(m_cycle, &RefreshCycle::status, this, &MainWindow::setStatus);
    connect(m_cycle, &RefreshCycle::eventCount, m_eventCount, &QLabel::setText);
    connect(m_cycle, &RefreshCycle::newestEvent, this, &MainWindow::onNewestEvent);
    connect(m_cycle, &RefreshCycle::listsReady, this, &MainWindow::onListsReady);
    connect(m_cycle, &RefreshCycle::refreshEnded, this, &MainWindow::refreshEnded);
    connect(m_threshold, &QLineEdit::textChanged, m_cycle, &RefreshCycle::setThreshold);
    connect(m_filter, &QLineEdit::textChanged, m_cycle, &RefreshCycle::setFilterText);
    m_cycle->setThreshold(m_threshold->text());
    connect(m_alerts, &AlertDispatcher::failure, this, &MainWindow::setStatus);

    connect(m_refreshButton, &QPushButton::clicked, this, [this] {
        if (!m_cycle->refreshNow())
            setStatus(kTickFailure);
    });
    connect(m_thresholdChoices, &QComboBox::activated, this,
            [this](int index) { m_threshold->setText(m_thresholdChoices->itemText(index)); });
    connect(m_intervalChoices, &QComboBox::activated, this,
            [this](int index) { m_cycle->pickInterval(m_intervalChoices->itemText(index)); });

    connect(m_order, &QAction::triggered, this, [this] {
        m_order->setText(m_order->text() == kNormale ? kDecrescente : kNormale);
        Sorta();
    });
    connect(m_googleMaps, &QAction::triggered, this, [this] { chooseMapProgram(m_googleMaps); });
    connect(m_googleEarth, &QAction::triggered, this, [this] { chooseMapProgram(m_googleEarth); });
    connect(m_openGroup, &QAction::triggered, this, &MainWindow::onOpenGroup);
    for (QAction *voice : {m_sapi5, m_sapi4, m_onlineVoice})
        connect(voice, &QAction::triggered, this, [this, voice] { onVoiceClick(voice); });
    connect(m_sapi5Setup, &QAction::triggered, this,
            [this] { m_alerts->configure(QStringLiteral("Parlon5.exe")); });
    connect(m_sapi4Setup, &QAction::triggered, this,
            [this] { m_alerts->configure(QStringLiteral("Parlon4.exe")); });
    connect(m_messageSetup, &QAction::triggered, this,
            [this] { m_alerts->configure(QStringLiteral("Textel.exe")); });
    connect(m_tryVoice, &QAction::triggered, this, [this] {
        const Voice voice = chooseVoice(m_alerts->voiceSwitches(
            m_sapi5->isChecked(), m_sapi4->isChecked(), m_onlineVoice->isChecked()));
        m_planner.setAnnounceText(m_alerts->Announce(m_planner.announceText(), voice));
    });
    connect(m_help, &QAction::triggered, m_alerts, &AlertDispatcher::openHelp);
    connect(m_encyclopedia, &QAction::triggered, m_alerts, &AlertDispatcher::openEncyclopedia);
    connect(m_makerSite, &QAction::triggered, this,
            [this] { m_alerts->openMakerSite(kMakerDomain, QStringLiteral(TREMORIA_VERSION)); });
}

void MainWindow::startUp()
{
    // The hidden speech page is created when it is first needed, not here.
    setWindowTitle(QStringLiteral("Tremoria in Italia (Dalbren - %1) ver. %2")
                       .arg(kMakerDomain, QStringLiteral(TREMORIA_VERSION)));
    m_openGroup->setEnabled(false);
    m_alerts->setUtilityFolder(defaultUtilityFolder());
    showCompanionMenus();
    m_columnHeader->setText(columnHeaderCaption());
    alignHeader();

    m_settingsRead = readMonitorSettings(SettingsStore());
    applySettings(m_settingsRead);
    if (!m_settingsRead.failure.isEmpty()) {
        setStatus(m_settingsRead.failure);
        return;
    }
    if (m_mapMenu->title() == kGoogleEarth) {
        m_openGroup->setEnabled(true);
        m_single->setEnabled(true);
    }
}

void MainWindow::showCompanionMenus()
{
    for (QAction *entry :
         {m_sapi5, m_sapi5Setup, m_sapi5Separator, m_sapi4, m_sapi4Setup, m_sapi4Separator})
        entry->setVisible(false);
    m_messageMenu->menuAction()->setVisible(false);
    // One speech program is offered: the SAPI 5 one when it is there, else the SAPI 4 one.
    if (m_alerts->isPresent(QStringLiteral("Parlon5.exe"))) {
        for (QAction *entry : {m_sapi5, m_sapi5Setup, m_sapi5Separator})
            entry->setVisible(true);
    } else if (m_alerts->isPresent(QStringLiteral("Parlon4.exe"))) {
        for (QAction *entry : {m_sapi4, m_sapi4Setup, m_sapi4Separator})
            entry->setVisible(true);
    }
    if (m_alerts->isPresent(QStringLiteral("Textel.exe")))
        m_messageMenu->menuAction()->setVisible(true);
}

void MainWindow::applySettings(const SettingsRead &read)
{
    // Each key that was read takes effect, in order; those after an unreadable one do not.
    const MonitorSettings &v = read.values;
    m_cycle->setService(v.fdsnService);
    const QSize frame = frameGeometry().size() - size();
    for (int key = 0; key < read.keysRead; ++key) {
        switch (static_cast<SettingKey>(key)) {
        case SettingKey::Singolo:
            m_single->setCheckState(v.single);
            break;
        case SettingKey::Auto:
            m_autoDisplay->setCheckState(v.autoDisplay);
            break;
        case SettingKey::Soglia:
            m_threshold->setText(v.threshold);
            break;
        case SettingKey::Cdow:
            m_cycle->setRefreshInterval(v.refreshInterval);
            break;
        case SettingKey::AttVoc5:
            m_sapi5->setChecked(v.sapi5);
            break;
        case SettingKey::AttVoc4:
            m_sapi4->setChecked(v.sapi4);
            break;
        case SettingKey::AttSms:
            m_messagesOn->setChecked(v.messages);
            break;
        case SettingKey::Altezza:
            m_restoredOuterHeight = qRound(v.height / kTwipsPerPixel);
            resize(width(), m_restoredOuterHeight - frame.height());
            break;
        case SettingKey::Larghezza:
            resize(qRound(v.width / kTwipsPerPixel) - frame.width(), height());
            break;
        case SettingKey::X:
            move(x(), qRound(v.top / kTwipsPerPixel));
            break;
        case SettingKey::Y:
            move(qRound(v.left / kTwipsPerPixel), y());
            break;
        case SettingKey::Google:
            m_onlineVoice->setChecked(v.onlineVoice);
            break;
        case SettingKey::Gt:
            m_mapMenu->setTitle(v.mapProgram);
            break;
        }
    }
}

void MainWindow::SaveSettings()
{
    MonitorSettings values;
    values.single = m_single->checkState();
    values.autoDisplay = m_autoDisplay->checkState();
    values.threshold = m_threshold->text();
    values.refreshInterval = m_cycle->refreshInterval();
    values.sapi5 = m_sapi5->isChecked();
    values.sapi4 = m_sapi4->isChecked();
    values.messages = m_messagesOn->isChecked();
    values.onlineVoice = m_onlineVoice->isChecked();
    values.mapProgram = m_mapMenu->title();
    values.fdsnService = m_cycle->service();
    SettingsStore store;
    writeMonitorSettings(store, values, {frameGeometry(), !(windowState() & kSizeLocked)},
                         m_settingsRead, kOuterWidth);
    if (store.status() != QSettings::NoError)
        qCWarning(lcApp) << "settings could not be written to" << store.fileName();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (m_closed)
        return;
    m_closed = true;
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

void MainWindow::alignHeader()
{
    // The list draws its text after its frame and the item's margin.
    const int frame = m_eventList->frameWidth();
    const int margin =
        m_eventList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_eventList) + 1;
    m_columnHeader->setFont(alignedHeaderFont(font(), m_eventList->font(), frame + margin));
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    keepRestoredHeight();
    LayoutMainWindow();
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    keepRestoredHeight();
}

void MainWindow::keepRestoredHeight()
{
    // The stored height is the outer one, title bar included. Until the window manager has
    // framed the window its frame is unknown, so the height is set again once it is.
    if (m_restoredOuterHeight <= 0)
        return;
    const int frame = frameGeometry().height() - height();
    if (frame <= 0)
        return;
    const int wanted = m_restoredOuterHeight - frame;
    m_restoredOuterHeight = 0;
    if (!(windowState() & kSizeLocked))
        resize(width(), wanted);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == centralWidget() && event->type() == QEvent::Resize)
        LayoutMainWindow();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::LayoutMainWindow()
{
    // The user may change the height; the outer width always comes back to 14800 twips.
    const int outerWidth = px(kOuterWidth);
    if (!(windowState() & kSizeLocked) && frameGeometry().width() != outerWidth) {
        const int frame = frameGeometry().width() - width();
        resize(outerWidth - frame, height());
    }
    const QWidget *inner = centralWidget();
    const int innerWidth = inner->width();
    const int innerHeight = inner->height();
    m_columnHeader->setGeometry(0, 0, innerWidth, px(kHeaderHeight));
    const int listHeight = innerHeight - px(kHeaderHeight) - px(kStripHeight);
    if (listHeight >= 0)
        m_eventList->setGeometry(0, px(kHeaderHeight), innerWidth, listHeight);
    m_strip->move((innerWidth - px(kStripWidth)) / 2, innerHeight - px(kStripHeight));
}

void MainWindow::onTimer1Tick()
{
    const CountdownTick tick = m_cycle->tick(m_stop->isChecked());
    if (tick.failed)
        setStatus(kTickFailure);
    else if (!tick.shown.isEmpty())
        m_secondsLeft->setText(tick.shown);
}

void MainWindow::newINGV()
{
    m_cycle->newINGV();
}

void MainWindow::onNewestEvent(const ParsedEvent &event)
{
    NewEventSwitches switches;
    switches.voice = m_alerts->voiceSwitches(m_sapi5->isChecked(), m_sapi4->isChecked(),
                                             m_onlineVoice->isChecked());
    switches.messages = m_messagesOn->isChecked();
    switches.textelPresent = m_alerts->isPresent(QStringLiteral("Textel.exe"));
    switches.autoDisplay = m_autoDisplay->checkState();
    const NewEventPlan plan = m_planner.plan(event, switches);
    if (!plan.isNew)
        return;
    m_planner.setAnnounceText(m_alerts->Announce(plan.announceText, plan.voice));
    if (plan.message)
        m_alerts->sendMessage(*plan.message);
    if (plan.autoDisplay) {
        setListAlert(true);
        m_autoDisplayTimer->start();
    }
}

void MainWindow::onListsReady()
{
    Sorta();
    // The forms of the event lines, whatever the locale: a short date in the C locale
    // ("13 Dec 2026") does not fit its label, an Italian one has a two-digit year.
    setLastRefresh(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")) +
                   QStringLiteral(" - ") +
                   QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
}

void MainWindow::Sorta()
{
    m_rows->setStringList(listRows(hiddenList(0), hiddenList(1), m_order->text()));
}

void MainWindow::setStatus(const QString &text)
{
    m_statusLabel->setText(text);
    onLabel2Change();
}

void MainWindow::setLastRefresh(const QString &text)
{
    m_lastRefreshLabel->setText(text);
    onLabel2Change();
}

void MainWindow::onLabel2Change()
{
    // The combo lies over the status caption: it shows the newest message and keeps them all.
    m_history->addItem(m_statusLabel->text());
    m_history->setCurrentIndex(m_history->count() - 1);
}

void MainWindow::onVoiceClick(QAction *clicked)
{
    // The clicked entry has already toggled itself; at most one of the three stays checked.
    for (QAction *voice : {m_sapi5, m_sapi4, m_onlineVoice}) {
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
    QString newest = QStringLiteral("N");
    GH(newest);
}

void MainWindow::onTimer3Tick()
{
    m_openMapTimer->stop();
    const QString folder = TempFolder();
    if (!folder.isEmpty())
        m_alerts->open(QUrl::fromLocalFile(MapPresenter::mapFilePath(folder)));
}

void MainWindow::GH(QString &t)
{
    MapContext context;
    context.byText = hiddenList(0);
    context.byReply = hiddenList(1);
    context.order = m_order->text();
    context.focusedRow = m_eventList->currentIndex().row();
    context.filterText = m_filter->text();
    context.single = m_single->checkState() == Qt::Checked;
    context.mapProgram = m_mapMenu->title();
    const MapDisplay display = m_maps->GH(t, context);
    t = display.t;
    if (!display.failure.isEmpty())
        setStatus(display.failure);
    if (display.mapFileWritten)
        m_openMapTimer->start();
}

void MainWindow::onOpenGroup()
{
    m_maps->clearGroup();
    const QItemSelectionModel *selection = m_eventList->selectionModel();
    for (int row = 0; row < m_rows->rowCount(); ++row) {
        if (selection->isRowSelected(row)) {
            QString position = QString::number(row);
            GH(position);
        }
    }
    QString end = QStringLiteral("fine");
    GH(end);
}

void MainWindow::chooseMapProgram(QAction *choice)
{
    m_mapMenu->setTitle(choice->text());
    const bool earth = choice == m_googleEarth;
    m_openGroup->setEnabled(earth);
    m_single->setEnabled(earth);
}

const QStringList &MainWindow::hiddenList(int index) const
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

QString MainWindow::viewPlacemarks() const
{
    return m_maps->viewPlacemarks();
}

QString MainWindow::groupPlacemarks() const
{
    return m_maps->groupPlacemarks();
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

bool MainWindow::isRefreshing() const
{
    return m_cycle->isRefreshing();
}
