#include "form1.h"

#include "announcement.h"
#include "applog.h"
#include "columnheader.h"
#include "companions.h"
#include "eventline.h"
#include "fdsnclient.h"
#include "fdsnquery.h"
#include "form2.h"
#include "kmldocument.h"
#include "listorder.h"
#include "mappage.h"
#include "settingsstore.h"
#include "settingvalues.h"
#include "tempfolder.h"
#include "textfile.h"
#include "twips.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStringListModel>
#include <QStyle>
#include <QTimer>

#include <cmath>
#include <functional>

namespace {

const QString kMakerDomain = QStringLiteral("www.dalbren.it");
const QString kNormale = QStringLiteral("Normale");
const QString kKmlFile = QStringLiteral("posizione.kml");
const QString kConfigure = QStringLiteral("Configura");
constexpr char kEncyclopediaPage[] = "http://it.wikipedia.org/wiki/Categoria:Sismologia";
const QColor kListColour(192, 255, 255);
const QColor kListAlertColour(255, 192, 192);
const QString kDecrescente = QStringLiteral("Decrescente");
const QString kGoogleEarth = QStringLiteral("Google Earth");
const QString kGoogleMaps = QStringLiteral("Google Maps");
// The fixed text of a failing countdown tick, closing double quote included.
const QString kTickFailure = QStringLiteral("Connessione ancora in esecuzione\"");

constexpr int kHeaderHeight = 225;
constexpr int kStripWidth = 14505;
constexpr int kStripHeight = 375;
constexpr int kOuterWidth = 14800;

QString now()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

// A countdown value as the tag keeps it: a whole number stays whole however large it is.
QString tagText(double seconds)
{
    if (std::floor(seconds) == seconds && std::abs(seconds) < 1e15)
        return QString::number(static_cast<qint64>(seconds));
    return QString::number(seconds, 'g', 15);
}

// Reads a countdown tag; nothing when it is not a number.
std::optional<double> tagNumber(const QString &tag)
{
    bool ok = false;
    const double value = tag.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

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

QAction *menuAction(QObject *parent, const char *name, const QString &caption,
                    bool checkable = false)
{
    auto *action = new QAction(caption, parent);
    action->setObjectName(QLatin1String(name));
    action->setCheckable(checkable);
    return action;
}

} // namespace

Form1::Form1(QWidget *parent) : Form1(AlertEffects::desktop(), parent) {}

Form1::Form1(AlertEffects effects, QWidget *parent)
    : QMainWindow(parent), m_effects(std::move(effects)), m_fdsn(new FdsnClient(this))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tremoria"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/tremoria.png")));
    setFont(uiFont(8.25));

    buildControls();
    buildMenus();
    resize(px(kOuterWidth), px(7900));

    connect(m_fdsn, &FdsnClient::finished, this, &Form1::onReply);
    m_effects.speech->setFailureHandler([this] { onSpeechPageFailed(); });
    m_effects.opener->setFailureHandler([this](const QUrl &url) { onOpenFailed(url); });
    Timer1->start();
}

Form1::~Form1() = default;

void Form1::buildControls()
{
    auto *inner = new QWidget(this);
    inner->setObjectName(QStringLiteral("inner"));
    setCentralWidget(inner);
    // The inner area gets its new size after the window's own resize event: lay out then too.
    inner->installEventFilter(this);

    Label4 = new QLabel(inner);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setGeometry(0, 0, px(kOuterWidth), px(kHeaderHeight));
    Label4->setTextFormat(Qt::PlainText);

    List1 = new QListView(inner);
    List1->setObjectName(QStringLiteral("List1"));
    m_rows = new QStringListModel(List1);
    List1->setModel(m_rows);
    List1->setUniformItemSizes(true);
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QFont listFont = fontOf("Liberation Mono", QFont::TypeWriter, 9.75);
    listFont.setFixedPitch(true);
    List1->setFont(listFont);
    setListAlert(false);

    Frame1 = new QWidget(inner);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->resize(px(kStripWidth), px(kStripHeight));
    buildStrip(Frame1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    setTimer1Tag(QStringLiteral("0"));
    connect(Timer1, &QTimer::timeout, this, &Form1::onTimer1Tick);

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(10000);
    Timer2->setSingleShot(true);

    connect(Timer2, &QTimer::timeout, this, &Form1::onTimer2Tick);

    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(100);
    Timer3->setSingleShot(true);
    connect(Timer3, &QTimer::timeout, this, &Form1::onTimer3Tick);

    connect(List1, &QListView::doubleClicked, this, [this] {
        // A display of its own is on its way while Timer2 runs.
        if (Timer2->isActive())
            return;
        QString selected;
        GH(selected);
    });
}

void Form1::buildStrip(QWidget *strip)
{
    // Later children lie on top: each box is created after the control it covers.
    Label3[0] = place<QLabel>(strip, "Label3_0", 60, 75, 435, 195);
    Label3[0]->setText(QStringLiteral("Msg:"));

    Label2[0] = place<QLabel>(strip, "Label2_0", 510, 30, 2205, 255);
    Label2[0]->hide();
    Combo3 = place<QComboBox>(strip, "Combo3", 510, 30, 2505, 315);
    QPalette buttonFace = Combo3->palette();
    buttonFace.setColor(QPalette::Base, buttonFace.color(QPalette::Button));
    Combo3->setPalette(buttonFace);
    Combo3->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    Label3[1] = place<QLabel>(strip, "Label3_1", 3120, 75, 825, 195);
    Label3[1]->setText(QStringLiteral("Data e ora:"));
    Label2[1] = place<QLabel>(strip, "Label2_1", 3960, 30, 1965, 300);
    Label2[1]->setAlignment(Qt::AlignCenter);
    Label2[1]->setFont(uiFont(9.75));

    Label3[2] = place<QLabel>(strip, "Label3_2", 5970, 75, 495, 195);
    Label3[2]->setText(QStringLiteral("Soglia:"));
    Combo1 = place<QComboBox>(strip, "Combo1", 6480, 30, 645, 330);
    Combo1->setFont(fontOf("Liberation Serif", QFont::Serif, 8.25));
    for (int tenths = 0; tenths <= 80; tenths += 5)
        Combo1->addItem(QString::number(tenths / 10.0, 'f', 1));
    Combo1->setCurrentIndex(0);
    Text1 = place<QLineEdit>(strip, "Text1", 6525, 60, 285, 240);
    Text1->setText(QStringLiteral("2.0"));
    Text1->setFrame(false);
    Text1->setAlignment(Qt::AlignCenter);
    Text1->setFont(uiFont(9.75));
    Text1->setToolTip(QStringLiteral("Gli eventi sotto questo valore non saranno processati"));

    Label1 = place<QLabel>(strip, "Label1", 7160, 60, 405, 240);
    Label1->setText(QStringLiteral("- - - -"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(uiFont(9.75));
    Label1->setToolTip(QStringLiteral("Numero di eventi in elenco - max: 2000"));

    Combo2 = place<QComboBox>(strip, "Combo2", 7650, 30, 705, 315);
    Combo2->addItems({QStringLiteral("360"), QStringLiteral("300"), QStringLiteral("240"),
                      QStringLiteral("180"), QStringLiteral("120")});
    Combo2->setCurrentIndex(-1);
    Text2 = place<QLineEdit>(strip, "Text2", 7680, 60, 375, 225);
    Text2->setText(QStringLiteral("- - -"));
    Text2->setFrame(false);
    Text2->setAlignment(Qt::AlignCenter);
    Text2->setReadOnly(true);
    Text2->setFont(uiFont(9.75));
    Text2->setToolTip(QStringLiteral("Secondi restanti per il prossimo aggiornamento"));

    // The check boxes are narrow: keep the gap between box and caption small so it fits.
    strip->setStyleSheet(QStringLiteral("QCheckBox { spacing: 2px; }"));
    Check3 = place<QCheckBox>(strip, "Check3", 8460, 60, 645, 255);
    Check3->setText(QStringLiteral("Stop"));
    Check3->setToolTip(QStringLiteral("Interrompe il conto alla rovescia"));
    Check2 = place<QCheckBox>(strip, "Check2", 9360, 60, 825, 255);
    Check2->setText(QStringLiteral("Singolo"));
    Check2->setEnabled(false);
    Check2->setToolTip(QStringLiteral("Singola selezione Google Earth"));
    Check1 = place<QCheckBox>(strip, "Check1", 10260, 60, 645, 255);
    Check1->setText(QStringLiteral("Auto"));
    Check1->setChecked(true);
    Check1->setToolTip(
        QStringLiteral("Usa automaticamente Google Earth-Maps per la visualizzazione"));

    Text3 = place<QLineEdit>(strip, "Text3", 11070, 30, 2175, 315);
    Text3->setToolTip(QStringLiteral("Parola di filtro sui risultati"));

    Command1 = place<QPushButton>(strip, "Command1", 13380, 30, 1035, 285);
    Command1->setText(QStringLiteral("Aggiorna"));
    Command1->setToolTip(QStringLiteral("Download manuale"));

    connect(Command1, &QPushButton::clicked, this, &Form1::onCommand1Click);
    connect(Combo1, &QComboBox::activated, this, &Form1::onCombo1Click);
    connect(Combo2, &QComboBox::activated, this, &Form1::onCombo2Click);
}

void Form1::buildMenus()
{
    QMenuBar *bar = menuBar();

    Aiuto = menuAction(this, "Aiuto", QStringLiteral("Aiuto"));
    bar->addAction(Aiuto);

    svg = bar->addMenu(QStringLiteral("Sintesi Vocale"));
    svg->setObjectName(QStringLiteral("svg"));
    AttVoc5 = menuAction(svg, "AttVoc5", QStringLiteral("Sapi 5"), true);
    Config5 = menuAction(svg, "Config5", QStringLiteral("Configurazione"));
    s5 = menuAction(svg, "s5", QString());
    s5->setSeparator(true);
    AttVoc4 = menuAction(svg, "AttVoc4", QStringLiteral("Sapi 4"), true);
    Config4 = menuAction(svg, "Config4", QStringLiteral("Configurazione"));
    s4 = menuAction(svg, "s4", QString());
    s4->setSeparator(true);
    asvg = menuAction(svg, "asvg", QStringLiteral("TTs on-line"), true);
    asvg->setChecked(true);
    psvg = menuAction(svg, "psvg", QStringLiteral("Prova voce"));
    svg->addActions({AttVoc5, Config5, s5, AttVoc4, Config4, s4, asvg, psvg});
    for (QAction *hidden : {AttVoc5, Config5, s5, AttVoc4, Config4, s4})
        hidden->setVisible(false);

    InSms = bar->addMenu(QStringLiteral("Invia SMS"));
    InSms->setObjectName(QStringLiteral("InSms"));
    ConfSms = menuAction(InSms, "ConfSms", QStringLiteral("Configurazione"));
    AttSms = menuAction(InSms, "AttSms", QStringLiteral("Attivazione"), true);
    InSms->addActions({ConfSms, AttSms});
    InSms->menuAction()->setVisible(false);

    Gt = bar->addMenu(kGoogleMaps);
    Gt->setObjectName(QStringLiteral("Gt"));
    Gm = menuAction(Gt, "Gm", kGoogleMaps);
    Ge = menuAction(Gt, "Ge", kGoogleEarth);
    Gt->addActions({Gm, Ge});

    Ag = menuAction(this, "Ag", QStringLiteral("Apri gruppo"));
    Sorted = menuAction(this, "Sorted", kNormale);
    Utilita = menuAction(this, "Utilita", QStringLiteral("Utilità"));
    VaiSito = menuAction(this, "VaiSito", kMakerDomain);
    bar->addActions({Ag, Sorted, Utilita, VaiSito});

    connect(Sorted, &QAction::triggered, this, &Form1::onSortedClick);
    connect(Gm, &QAction::triggered, this, [this] { chooseMapProgram(Gm); });
    connect(Ge, &QAction::triggered, this, [this] { chooseMapProgram(Ge); });
    connect(Ag, &QAction::triggered, this, &Form1::onAgClick);
    for (QAction *voice : {AttVoc5, AttVoc4, asvg})
        connect(voice, &QAction::triggered, this, [this, voice] { onVoiceClick(voice); });
    connect(Config5, &QAction::triggered, this,
            [this] { startCompanion(QStringLiteral("Parlon5.exe"), kConfigure); });
    connect(Config4, &QAction::triggered, this,
            [this] { startCompanion(QStringLiteral("Parlon4.exe"), kConfigure); });
    connect(ConfSms, &QAction::triggered, this,
            [this] { startCompanion(QStringLiteral("Textel.exe"), kConfigure); });
    connect(psvg, &QAction::triggered, this, [this] { Announce(AnnounceText); });
    connect(Aiuto, &QAction::triggered, this, [this] {
        m_effects.opener->open(QUrl::fromLocalFile(m_programFolder + QStringLiteral("/Aiuto.txt")));
    });
    connect(Utilita, &QAction::triggered, this,
            [this] { m_effects.opener->open(QUrl(QString::fromLatin1(kEncyclopediaPage))); });
    connect(VaiSito, &QAction::triggered, this, [this] {
        m_effects.opener->open(QUrl(QStringLiteral("http://%1/ftp/?prog=Tremoria&ver=%2")
                                        .arg(kMakerDomain, QStringLiteral(TREMORIA_VERSION))));
    });
}

void Form1::startUp()
{
    // The hidden speech page is created when it is first needed, not here.
    setWindowTitle(QStringLiteral("Tremoria in Italia (Dalbren - %1) ver. %2")
                       .arg(kMakerDomain, QStringLiteral(TREMORIA_VERSION)));
    Ag->setEnabled(false);
    UtilityFolder = defaultUtilityFolder();
    showCompanionMenus();
    Label4->setText(columnHeaderCaption());
    alignHeader();

    const QString failure = restoreSettings();
    if (!failure.isEmpty()) {
        setStatus(failure);
        return;
    }
    if (Gt->title() == kGoogleEarth) {
        Ag->setEnabled(true);
        Check2->setEnabled(true);
    }
}

void Form1::showCompanionMenus()
{
    for (QAction *entry : {AttVoc5, Config5, s5, AttVoc4, Config4, s4})
        entry->setVisible(false);
    InSms->menuAction()->setVisible(false);

    // One speech program is offered: the SAPI 5 one when it is there, else the SAPI 4 one.
    if (companionPresent(UtilityFolder, QStringLiteral("Parlon5.exe"))) {
        for (QAction *entry : {AttVoc5, Config5, s5})
            entry->setVisible(true);
    } else if (companionPresent(UtilityFolder, QStringLiteral("Parlon4.exe"))) {
        for (QAction *entry : {AttVoc4, Config4, s4})
            entry->setVisible(true);
    }
    if (companionPresent(UtilityFolder, QStringLiteral("Textel.exe")))
        InSms->menuAction()->setVisible(true);
}

namespace {

// Stored check box values: 0 unchecked, 1 checked, 2 grey.
const QList<Qt::CheckState> kCheckStates = {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked};

QString unreadable(const QString &key, const QString &value)
{
    return QStringLiteral("Impostazione %1 non valida: \"%2\"").arg(key, value);
}

} // namespace

QString Form1::restoreSettings()
{
    const SettingsStore store;
    m_fdsnService = store.read(QStringLiteral("ServizioFDSN"), QLatin1String(kDefaultFdsnService));

    // Each value takes effect as soon as it is read; one that cannot be read stops here.
    const auto checkBox = [&store](QCheckBox *box, const QString &key, const QString &fallback) {
        const QString text = store.read(key, fallback);
        const std::optional<int> value = checkValueFromText(text);
        if (!value)
            return unreadable(key, text);
        box->setCheckState(kCheckStates[*value]);
        return QString();
    };
    const auto checkMark = [&store](QAction *entry, const QString &key, const QString &fallback) {
        const QString text = store.read(key, fallback);
        const std::optional<bool> value = truthFromText(text);
        if (!value)
            return unreadable(key, text);
        entry->setChecked(*value);
        return QString();
    };
    const auto twips = [this, &store](const QString &key, const QString &fallback, auto apply) {
        const QString text = store.read(key, fallback);
        const std::optional<double> value = twipsFromText(text);
        if (!value)
            return unreadable(key, text);
        m_restoredTwips.insert(key, *value);
        apply(qRound(*value / kTwipsPerPixel));
        return QString();
    };

    const auto text = [&store](const QString &key, const QString &fallback, auto apply) {
        apply(store.read(key, fallback));
        return QString();
    };
    const QSize frame = frameGeometry().size() - size();

    const std::function<QString()> steps[] = {
        [&] { return checkBox(Check2, QStringLiteral("Singolo"), QStringLiteral("0")); },
        [&] { return checkBox(Check1, QStringLiteral("Auto"), QStringLiteral("1")); },
        [&] {
            return text(QStringLiteral("Soglia"), QStringLiteral("2.0"),
                        [&](const QString &value) { Text1->setText(value); });
        },
        [&] {
            return text(QStringLiteral("Cdow"), QStringLiteral("360"),
                        [&](const QString &value) { RefreshInterval = value; });
        },
        [&] { return checkMark(AttVoc5, QStringLiteral("AttVoc5"), QStringLiteral("False")); },
        [&] { return checkMark(AttVoc4, QStringLiteral("AttVoc4"), QStringLiteral("False")); },
        [&] { return checkMark(AttSms, QStringLiteral("Attsms"), QStringLiteral("False")); },
        [&] {
            return twips(QStringLiteral("Altezza"), QStringLiteral("7900"), [&](int outer) {
                m_restoredOuterHeight = outer;
                resize(width(), outer - frame.height());
            });
        },
        [&] {
            return twips(QStringLiteral("Larghezza"), QStringLiteral("12000"),
                         [&](int outer) { resize(outer - frame.width(), height()); });
        },
        [&] {
            return twips(QStringLiteral("X"), QStringLiteral("0"),
                         [&](int top) { move(x(), top); });
        },
        [&] {
            return twips(QStringLiteral("Y"), QStringLiteral("0"),
                         [&](int left) { move(left, y()); });
        },
        [&] { return checkMark(asvg, QStringLiteral("google"), QStringLiteral("True")); },
        [&] {
            return text(QStringLiteral("Gt"), kGoogleMaps,
                        [&](const QString &value) { Gt->setTitle(value); });
        },
    };
    for (const auto &step : steps) {
        const QString failure = step();
        if (!failure.isEmpty())
            return failure;
    }
    return {};
}

void Form1::SaveSettings()
{
    SettingsStore store;
    store.write(QStringLiteral("Singolo"),
                QString::number(kCheckStates.indexOf(Check2->checkState())));
    store.write(QStringLiteral("Auto"),
                QString::number(kCheckStates.indexOf(Check1->checkState())));
    store.write(QStringLiteral("Soglia"), Text1->text());
    store.write(QStringLiteral("Cdow"), RefreshInterval);
    store.write(QStringLiteral("AttVoc5"), truthText(AttVoc5->isChecked()));
    store.write(QStringLiteral("AttVoc4"), truthText(AttVoc4->isChecked()));
    store.write(QStringLiteral("AttSms"), truthText(AttSms->isChecked()));
    store.write(QStringLiteral("google"), truthText(asvg->isChecked()));
    store.write(QStringLiteral("Gt"), Gt->title());

    // A minimised or maximised window, or one touching the top or left edge of the screen
    // (or beyond it), keeps the place stored by an earlier run.
    const QRect outer = frameGeometry();
    const bool normal =
        !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    if (normal && outer.top() > 0 && outer.left() > 0) {
        // A value read at start-up that still gives the window's pixels goes back as it
        // was read, so an unchanged window does not drift by the rounding to pixels.
        const auto twipsOf = [this](const QString &key, int pixels,
                                    std::optional<double> held = std::nullopt) {
            for (const std::optional<double> known : {restoredTwips(key), held}) {
                if (known && qRound(*known / kTwipsPerPixel) == pixels)
                    return twipsText(*known);
            }
            return twipsText(pixels * kTwipsPerPixel);
        };
        store.write(QStringLiteral("Altezza"), twipsOf(QStringLiteral("Altezza"), outer.height()));
        store.write(QStringLiteral("Larghezza"),
                    twipsOf(QStringLiteral("Larghezza"), outer.width(), kOuterWidth));
        store.write(QStringLiteral("X"), twipsOf(QStringLiteral("X"), outer.top()));
        store.write(QStringLiteral("Y"), twipsOf(QStringLiteral("Y"), outer.left()));
    }
    store.write(QStringLiteral("ServizioFDSN"), m_fdsnService);
    store.sync();
    if (store.status() != QSettings::NoError)
        qCWarning(lcApp) << "settings could not be written to" << store.fileName();
}

std::optional<double> Form1::restoredTwips(const QString &key) const
{
    const auto found = m_restoredTwips.constFind(key);
    if (found == m_restoredTwips.cend())
        return std::nullopt;
    return *found;
}

void Form1::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (m_closed)
        return;
    m_closed = true;
    SaveSettings();
    // Each file stands alone: one that is missing or cannot go does not keep the others.
    const QString folder = TempFolder();
    if (!folder.isEmpty()) {
        for (const QString &name :
             {kKmlFile, QStringLiteral("gmaps.htm"), QStringLiteral("test.mp3")})
            QFile::remove(folder + name);
        removeMapIcons(folder);
    }
    Timer1->stop();
    Timer2->stop();
    Timer3->stop();
    // The other windows go with this one, without asking them.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window != this && window->isVisible())
            window->hide();
    }
}

void Form1::alignHeader()
{
    // The list draws its text after its frame and the item's margin.
    const int frame = List1->frameWidth();
    const int margin =
        List1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, List1) + 1;
    QFont base = font();
    Label4->setFont(alignedHeaderFont(base, List1->font(), frame + margin));
}

void Form1::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    keepRestoredHeight();
    LayoutMainWindow();
}

void Form1::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    keepRestoredHeight();
}

void Form1::keepRestoredHeight()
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
    if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        resize(width(), wanted);
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == centralWidget() && event->type() == QEvent::Resize)
        LayoutMainWindow();
    return QMainWindow::eventFilter(watched, event);
}

void Form1::LayoutMainWindow()
{
    // The user may change the height; the outer width always comes back to 14800 twips.
    const bool sizeLocked =
        windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    const int outerWidth = px(kOuterWidth);
    if (!sizeLocked && frameGeometry().width() != outerWidth) {
        const int frame = frameGeometry().width() - width();
        resize(outerWidth - frame, height());
    }

    const QWidget *inner = centralWidget();
    const int innerWidth = inner->width();
    const int innerHeight = inner->height();
    Label4->setGeometry(0, 0, innerWidth, px(kHeaderHeight));
    const int listHeight = innerHeight - px(kHeaderHeight) - px(kStripHeight);
    if (listHeight >= 0)
        List1->setGeometry(0, px(kHeaderHeight), innerWidth, listHeight);
    Frame1->move((innerWidth - px(kStripWidth)) / 2, innerHeight - px(kStripHeight));
}

QString Form1::timer1Tag() const
{
    return Timer1->property("tag").toString();
}

void Form1::setTimer1Tag(const QString &tag)
{
    Timer1->setProperty("tag", tag);
}

void Form1::onTimer1Tick()
{
    if (Check3->isChecked())
        return;
    const std::optional<double> left = tagNumber(timer1Tag());
    if (!left) {
        setStatus(kTickFailure);
        return;
    }
    if (*left == 0) {
        // The refresh waits for the one still running: the tag stays at 0, so the next tick
        // tries again and the refresh comes as soon as the service has answered.
        if (isRefreshing()) {
            setStatus(kTickFailure);
            return;
        }
        setTimer1Tag(RefreshInterval);
        newINGV();
    }
    // The refresh may have reloaded the tag with an interval that is not a number.
    const std::optional<double> reloaded = tagNumber(timer1Tag());
    if (!reloaded) {
        setStatus(kTickFailure);
        return;
    }
    setTimer1Tag(tagText(*reloaded - 1));
    Text2->setText(timer1Tag());
}

void Form1::onCommand1Click()
{
    // The refresh that still waits brings the news; the countdown goes on as it was.
    if (isRefreshing()) {
        setStatus(kTickFailure);
        return;
    }
    setTimer1Tag(RefreshInterval);
    newINGV();
}

void Form1::onCombo1Click(int index)
{
    Text1->setText(Combo1->itemText(index));
}

void Form1::onCombo2Click(int index)
{
    RefreshInterval = Combo2->itemText(index);
    setTimer1Tag(RefreshInterval);
}

void Form1::setRequestTimeout(int milliseconds)
{
    m_fdsn->setTimeout(milliseconds);
}

bool Form1::isRefreshing() const
{
    return m_fdsn->isBusy();
}

void Form1::newINGV()
{
    if (m_fdsn->isBusy()) {
        qCDebug(lcApp) << "refresh skipped: the previous one is still waiting";
        return;
    }
    QString error;
    const QUrl url = fdsnQueryUrl(m_fdsnService, QDate::currentDate(), Text1->text(), &error);
    if (!url.isValid()) {
        setStatus(error);
        emit refreshEnded();
        return;
    }
    m_fdsn->get(url);
}

void Form1::onReply(const FdsnReply &reply)
{
    if (!reply.received) {
        setStatus(reply.error);
        emit refreshEnded();
        return;
    }
    if (reply.status != 200) {
        setStatus(now() + QStringLiteral(" - ") + reply.reason);
        emit refreshEnded();
        return;
    }
    const QString text = normaliseReplyText(reply.body);
    if (!hasEventHeader(text)) {
        setStatus(now() + QStringLiteral(" - Dati errati"));
        emit refreshEnded();
        return;
    }

    m_list2[0].clear();
    m_list2[1].clear();
    Label1->setText(QStringLiteral("0"));
    setStatus(now() + QStringLiteral(" - Dati ricevuti"));

    const ParsedReply parsed = parseReply(text, filterWord(Text3->text()));
    m_list2[1] = parsed.lines;
    m_list2[0] = textOrder(parsed.lines);
    Label1->setText(QString::number(parsed.count));
    if (parsed.newest)
        newEventStep(*parsed.newest);

    if (!parsed.error.isEmpty()) {
        setStatus(parsed.error);
        emit refreshEnded();
        return;
    }
    Sorta();
    // The forms of the event lines, whatever the locale: a short date in the C locale
    // ("13 Dec 2026") does not fit its label, an Italian one has a two-digit year.
    setLastRefresh(QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")) +
                   QStringLiteral(" - ") + now());
    emit refreshEnded();
}

void Form1::Sorta()
{
    m_rows->setStringList(listRows(m_list2[0], m_list2[1], Sorted->text()));
}

void Form1::onSortedClick()
{
    Sorted->setText(Sorted->text() == kNormale ? kDecrescente : kNormale);
    Sorta();
}

void Form1::setStatus(const QString &text)
{
    Label2[0]->setText(text);
    onLabel2Change();
}

void Form1::setLastRefresh(const QString &text)
{
    Label2[1]->setText(text);
    onLabel2Change();
}

void Form1::onLabel2Change()
{
    // The combo lies over the status caption: it shows the newest message and keeps them all.
    const QString status = Label2[0]->text();
    Combo3->addItem(status);
    Combo3->setCurrentIndex(Combo3->count() - 1);
}

void Form1::newEventStep(const ParsedEvent &event)
{
    AnnounceText =
        announcementSentence(event.dateTimeColumn, spokenMagnitude(event.magnitudeColumn),
                             spokenZone(event.record.value(12)));
    // An event is known by its local time to the second; the first refresh only remembers it.
    const QString eventTime = event.dateTimeColumn.trimmed();
    const bool isNew = !LastEventTime.isEmpty() && LastEventTime != eventTime;
    LastEventTime = eventTime;
    if (!isNew)
        return;

    Announce(AnnounceText);
    if (AttSms->isChecked() && companionPresent(UtilityFolder, QStringLiteral("Textel.exe")))
        startCompanion(QStringLiteral("Textel.exe"), messageText(event.record, eventTime));
    if (Check1->checkState() == Qt::Checked) {
        setListAlert(true);
        Timer2->start();
    }
}

void Form1::Announce(QString &text)
{
    const Voice voice = chooseVoice(
        AttVoc5->isChecked(), companionPresent(UtilityFolder, QStringLiteral("Parlon5.exe")),
        AttVoc4->isChecked(), companionPresent(UtilityFolder, QStringLiteral("Parlon4.exe")),
        asvg->isChecked());
    switch (voice) {
    case Voice::Parlon5:
        startCompanion(QStringLiteral("Parlon5.exe"), text);
        break;
    case Voice::Parlon4:
        startCompanion(QStringLiteral("Parlon4.exe"), text);
        break;
    case Voice::Page:
        text = shortenForPage(text);
        TTs(text);
        break;
    case Voice::Sound:
        AltSound();
        break;
    }
}

void Form1::TTs(QString &avviso)
{
    avviso = spelledForPage(avviso);
    m_effects.speech->load(speechPageUrl(avviso));
}

void Form1::AltSound()
{
    m_effects.sound->play(m_programFolder + QStringLiteral("/sisma.wav"));
}

void Form1::onSpeechPageFailed()
{
    // The on-line service lies outside the program and may be gone: the event must still
    // be heard.
    AltSound();
    setStatus(now() + QStringLiteral(" - Voce on-line non disponibile: suonato l'allarme"));
}

void Form1::onOpenFailed(const QUrl &url)
{
    if (!url.isLocalFile()) {
        setStatus(QStringLiteral("Nessun browser per aprire %1").arg(url.toString()));
        return;
    }
    const QString name = QFileInfo(url.toLocalFile()).fileName();
    QString text = QStringLiteral("Nessun programma per aprire %1").arg(name);
    if (name.endsWith(QLatin1String(".kml"), Qt::CaseInsensitive))
        text += QStringLiteral(": installare un visualizzatore KML, ad esempio Marble");
    setStatus(text);
}

void Form1::onVoiceClick(QAction *clicked)
{
    // The clicked entry has already toggled itself; at most one of the three stays checked.
    for (QAction *voice : {AttVoc5, AttVoc4, asvg}) {
        if (voice != clicked)
            voice->setChecked(false);
    }
}

void Form1::startCompanion(const QString &fileName, const QString &argument)
{
    m_effects.launcher->start(UtilityFolder + fileName, argument);
}

void Form1::setListAlert(bool alert)
{
    QPalette colours = List1->palette();
    colours.setColor(QPalette::Base, alert ? kListAlertColour : kListColour);
    List1->setPalette(colours);
}

void Form1::onTimer2Tick()
{
    Timer2->stop();
    setListAlert(false);
    QString newest = QStringLiteral("N");
    GH(newest);
}

void Form1::onTimer3Tick()
{
    Timer3->stop();
    const QString folder = TempFolder();
    if (!folder.isEmpty())
        m_effects.opener->open(QUrl::fromLocalFile(folder + kKmlFile));
}

void Form1::GH(QString &t)
{
    const QString failure = showOnMap(t);
    if (!failure.isEmpty())
        setStatus(failure);
}

QString Form1::showOnMap(QString &t)
{
    bool isNumber = false;
    const double number = t.toDouble(&isNumber);

    QString line;
    if (t == QLatin1String("N")) {
        if (m_list2[1].isEmpty())
            return QStringLiteral("Nessun evento da mostrare sulla mappa");
        line = m_list2[1].first();
    } else {
        if (isNumber)
            m_view.clear();
        const int row = isNumber ? qRound(number) : List1->currentIndex().row();
        if (row < 0)
            return QStringLiteral("Nessuna riga scelta nell'elenco degli eventi");
        const std::optional<QString> found =
            lineForRow(m_list2[0], m_list2[1], Sorted->text(), row);
        if (!found)
            return QStringLiteral("La riga %1 non è più nell'elenco degli eventi").arg(row + 1);
        line = *found;
    }

    QString error;
    const std::optional<EventValues> event = eventValues(line, &error);
    if (!event)
        return error;
    if (Check2->checkState() == Qt::Checked)
        m_view.clear();
    if (Gt->title() == kGoogleMaps)
        return showMapPage(*event);

    m_view.show(*event, Text3->text());
    if (t == QLatin1String("fine")) {
        t.clear();
        m_view.setPlacemarks(GroupPlacemarks);
    }
    if (isNumber) {
        GroupPlacemarks += m_view.placemarks();
        return {};
    }
    const QString folder = TempFolder(&error);
    if (folder.isEmpty())
        return error;
    if (!writeMapIcons(folder, &error))
        return error;
    if (!writeTextFile(folder + kKmlFile, kmlDocument(m_view.placemarks()), &error))
        return error;
    Timer3->start();
    return {};
}

QString Form1::showMapPage(const EventValues &event)
{
    const QString templatePath = m_programFolder + QStringLiteral("/template.txt");
    QFile file(templatePath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Impossibile leggere %1: %2").arg(templatePath, file.errorString());
    const QString page = mapPage(templateLines(QString::fromUtf8(file.readAll())), event);

    QString error;
    const QString folder = TempFolder(&error);
    if (folder.isEmpty())
        return error;
    const QString pagePath = folder + QStringLiteral("gmaps.htm");
    if (!writeTextFile(pagePath, page, &error))
        return error;
    if (!m_form2) {
        m_form2 = new Form2(this);
        m_form2->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_form2->showPage(pagePath);
    return {};
}

void Form1::onAgClick()
{
    GroupPlacemarks.clear();
    const QItemSelectionModel *selection = List1->selectionModel();
    for (int row = 0; row < m_rows->rowCount(); ++row) {
        if (selection->isRowSelected(row)) {
            QString position = QString::number(row);
            GH(position);
        }
    }
    QString end = QStringLiteral("fine");
    GH(end);
}

void Form1::chooseMapProgram(QAction *choice)
{
    Gt->setTitle(choice->text());
    const bool earth = choice == Ge;
    Ag->setEnabled(earth);
    Check2->setEnabled(earth);
}

Form2 *Form1::mapViewer() const
{
    return m_form2;
}
