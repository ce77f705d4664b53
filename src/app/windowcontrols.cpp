#include "app/windowcontrols.h"

#include "app/columnheader.h"
#include "app/eventlistview.h"
#include "app/historybox.h"
#include "app/plaintooltip.h"
#include "feed/eventline.h"
#include "maps/mapprogram.h"
#include "settings/twips.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <type_traits>

namespace {

constexpr int kHeaderHeight = 225;
constexpr int kStripWidth = 14505;
constexpr int kStripHeight = 375;

QFont fontOf(const char *family, QFont::StyleHint hint, double points)
{
    QFont font{QString::fromLatin1(family)};
    font.setStyleHint(hint);
    font.setPointSizeF(points);
    return font;
}

template <typename W>
W *place(QWidget *parent, const char *name, int left, int top, int width, int height)
{
    auto *widget = new W(parent);
    widget->setObjectName(QLatin1String(name));
    // The labels show what the service and the settings say: as text, never as markup.
    if constexpr (std::is_same_v<W, QLabel>)
        widget->setTextFormat(Qt::PlainText);
    widget->setGeometry(px(left), px(top), px(width), px(height));
    return widget;
}

// A borderless box laid over the chooser it shows the value of.
QLineEdit *boxOver(QWidget *parent, const char *name, int left, int top, int width, int height)
{
    auto *box = place<QLineEdit>(parent, name, left, top, width, height);
    box->setFrame(false);
    box->setAlignment(Qt::AlignCenter);
    box->setFont(uiFont(9.75));
    return box;
}

QLabel *caption(QWidget *parent, const char *name, const QString &text, int left, int width)
{
    auto *label = place<QLabel>(parent, name, left, 75, width, 195);
    label->setText(text);
    return label;
}

QCheckBox *checkBox(QWidget *parent, const char *name, const QString &text, int left, int width,
                    const QString &toolTip)
{
    auto *box = place<QCheckBox>(parent, name, left, 60, width, 255);
    box->setText(text);
    box->setToolTip(toolTip);
    return box;
}

QAction *menuAction(QObject *parent, const char *name, const QString &caption,
                    bool checkable = false)
{
    auto *action = new QAction(caption, parent);
    action->setObjectName(QLatin1String(name));
    action->setCheckable(checkable);
    return action;
}

QMenu *menu(QMenuBar *bar, const char *name, const QString &title)
{
    QMenu *menu = bar->addMenu(title);
    menu->setObjectName(QLatin1String(name));
    return menu;
}

} // namespace

QFont uiFont(double points)
{
    return fontOf("Liberation Sans", QFont::SansSerif, points);
}

QFont listFont()
{
    QFont font = fontOf("Liberation Mono", QFont::TypeWriter, 9.75);
    font.setFixedPitch(true);
    return font;
}

StripControls buildStrip(QWidget *parent)
{
    StripControls s;
    s.frame = new QWidget(parent);
    s.frame->setObjectName(QStringLiteral("Frame1"));
    s.frame->resize(px(kStripWidth), px(kStripHeight));
    QWidget *f = s.frame;

    // Later children lie on top: each box is created after the control it covers.
    s.captions[0] = caption(f, "Label3_0", QStringLiteral("Msg:"), 60, 435);
    s.statusLabel = place<QLabel>(f, "Label2_0", 510, 30, 2205, 255);
    s.statusLabel->hide();
    s.history = place<HistoryBox>(f, "Combo3", 510, 30, 2505, 315);
    QPalette buttonFace = s.history->palette();
    buttonFace.setColor(QPalette::Base, buttonFace.color(QPalette::Button));
    s.history->setPalette(buttonFace);
    s.history->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    s.captions[1] = caption(f, "Label3_1", QStringLiteral("Data e ora:"), 3120, 825);
    s.lastRefreshLabel = place<QLabel>(f, "Label2_1", 3960, 30, 1965, 300);
    s.lastRefreshLabel->setAlignment(Qt::AlignCenter);
    s.lastRefreshLabel->setFont(uiFont(9.75));

    s.captions[2] = caption(f, "Label3_2", QStringLiteral("Soglia:"), 5970, 495);
    s.thresholdChoices = place<QComboBox>(f, "Combo1", 6480, 30, 645, 330);
    s.thresholdChoices->setFont(uiFont(8.25));
    for (int tenths = 0; tenths <= 80; tenths += 5)
        s.thresholdChoices->addItem(QString::number(tenths / 10.0, 'f', 1));
    s.thresholdChoices->setCurrentIndex(0);
    s.threshold = boxOver(f, "Text1", 6525, 60, 285, 240);
    s.threshold->setText(QStringLiteral("2.0"));
    s.threshold->setToolTip(
        QStringLiteral("Gli eventi sotto questo valore non saranno processati"));

    // From the threshold's chooser to the interval's: room for five digits.
    s.eventCount = place<QLabel>(f, "Label1", 7130, 60, 510, 240);
    s.eventCount->setText(QStringLiteral("- - - -"));
    s.eventCount->setAlignment(Qt::AlignCenter);
    s.eventCount->setFont(uiFont(9.75));
    s.eventCount->setToolTip(
        QStringLiteral("Numero di eventi in elenco - max: %1").arg(kMaxReplyEvents));

    s.intervalChoices = place<QComboBox>(f, "Combo2", 7650, 30, 705, 315);
    s.intervalChoices->addItems({QStringLiteral("360"), QStringLiteral("300"),
                                 QStringLiteral("240"), QStringLiteral("180"),
                                 QStringLiteral("120")});
    s.intervalChoices->setCurrentIndex(-1);
    s.secondsLeft = boxOver(f, "Text2", 7680, 60, 375, 225);
    s.secondsLeft->setText(QStringLiteral("- - -"));
    s.secondsLeft->setReadOnly(true);
    s.secondsLeft->setToolTip(QStringLiteral("Secondi restanti per il prossimo aggiornamento"));

    // The check boxes are narrow: keep the gap between box and caption small so it fits.
    f->setStyleSheet(QStringLiteral("QCheckBox { spacing: 2px; }"));
    s.stop = checkBox(f, "Check3", QStringLiteral("Stop"), 8460, 645,
                      QStringLiteral("Interrompe il conto alla rovescia"));
    s.single = checkBox(f, "Check2", QStringLiteral("Singolo"), 9360, 825,
                        QStringLiteral("Singola selezione Google Earth"));
    s.single->setEnabled(false);
    s.autoDisplay =
        checkBox(f, "Check1", QStringLiteral("Auto"), 10260, 645,
                 QStringLiteral("Usa automaticamente Google Earth-Maps per la visualizzazione"));
    s.autoDisplay->setChecked(true);

    s.filter = place<QLineEdit>(f, "Text3", 11070, 30, 2175, 315);
    s.filter->setToolTip(QStringLiteral("Parola di filtro sui risultati"));
    s.refreshButton = place<QPushButton>(f, "Command1", 13380, 30, 1035, 285);
    s.refreshButton->setText(QStringLiteral("Aggiorna"));
    s.refreshButton->setToolTip(QStringLiteral("Download manuale"));

    // The threshold's chooser puts its choice in the box, and opens on the value in use.
    QObject::connect(s.thresholdChoices, &QComboBox::activated, s.threshold,
                     [s](int index) { s.threshold->setText(s.thresholdChoices->itemText(index)); });
    QObject::connect(s.threshold, &QLineEdit::textChanged, s.thresholdChoices,
                     [s](const QString &value) { showChoice(s.thresholdChoices, value); });
    showChoice(s.thresholdChoices, s.threshold->text());
    // Enter in the filter box refreshes with the new word.
    QObject::connect(s.filter, &QLineEdit::returnPressed, s.refreshButton, &QPushButton::click);
    return s;
}

MenuControls buildMenus(QMainWindow *window, const QString &makerDomain)
{
    MenuControls m;
    QMenuBar *bar = window->menuBar();
    m.help = menuAction(window, "Aiuto", QStringLiteral("Aiuto"));
    bar->addAction(m.help);

    m.voiceMenu = menu(bar, "svg", QStringLiteral("Sintesi Vocale"));
    m.sapi5 = menuAction(m.voiceMenu, "AttVoc5", QStringLiteral("Sapi 5"), true);
    m.sapi5Setup = menuAction(m.voiceMenu, "Config5", QStringLiteral("Configurazione"));
    m.sapi5Separator = menuAction(m.voiceMenu, "s5", QString());
    m.sapi5Separator->setSeparator(true);
    m.sapi4 = menuAction(m.voiceMenu, "AttVoc4", QStringLiteral("Sapi 4"), true);
    m.sapi4Setup = menuAction(m.voiceMenu, "Config4", QStringLiteral("Configurazione"));
    m.sapi4Separator = menuAction(m.voiceMenu, "s4", QString());
    m.sapi4Separator->setSeparator(true);
    m.onlineVoice = menuAction(m.voiceMenu, "asvg", QStringLiteral("TTs on-line"), true);
    m.onlineVoice->setChecked(true);
    m.tryVoice = menuAction(m.voiceMenu, "psvg", QStringLiteral("Prova voce"));
    m.voiceMenu->addActions({m.sapi5, m.sapi5Setup, m.sapi5Separator, m.sapi4, m.sapi4Setup,
                             m.sapi4Separator, m.onlineVoice, m.tryVoice});
    // A click leaves at most the clicked voice checked, and may uncheck it too. The group does
    // not hold the voices exclusive itself: a settings file may check two, and the voice heard
    // is then the one chooseVoice prefers, as the menu shows.
    m.voices = new QActionGroup(window);
    m.voices->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    for (QAction *voice : {m.sapi5, m.sapi4, m.onlineVoice})
        m.voices->addAction(voice);
    QObject::connect(m.voices, &QActionGroup::triggered, m.voices,
                     [voices = m.voices](QAction *clicked) {
                         for (QAction *voice : voices->actions()) {
                             if (voice != clicked)
                                 voice->setChecked(false);
                         }
                     });

    m.messageMenu = menu(bar, "InSms", QStringLiteral("Invia SMS"));
    m.messageSetup = menuAction(m.messageMenu, "ConfSms", QStringLiteral("Configurazione"));
    m.messagesOn = menuAction(m.messageMenu, "AttSms", QStringLiteral("Attivazione"), true);
    m.messageMenu->addActions({m.messageSetup, m.messagesOn});

    m.mapMenu = menu(bar, "Gt", mapProgramCaption(MapProgram::GoogleMaps));
    m.googleMaps = menuAction(m.mapMenu, "Gm", mapProgramCaption(MapProgram::GoogleMaps));
    m.googleEarth = menuAction(m.mapMenu, "Ge", mapProgramCaption(MapProgram::GoogleEarth));
    m.eventMap = menuAction(m.mapMenu, "Me", mapProgramCaption(MapProgram::EventMap));
    m.mapMenu->addActions({m.googleMaps, m.googleEarth, m.eventMap});

    m.openGroup = menuAction(window, "Ag", QStringLiteral("Apri gruppo"));
    m.order = menuAction(window, "Sorted", QStringLiteral("Normale"));
    m.encyclopedia = menuAction(window, "Utilita", QStringLiteral("Utilità"));
    m.makerSite = menuAction(window, "VaiSito", makerDomain);
    bar->addActions({m.openGroup, m.order, m.encyclopedia, m.makerSite});

    m.optionsMenu = menu(bar, "Opzioni", QStringLiteral("Opzioni"));
    m.preferences = menuAction(m.optionsMenu, "Preferenze", QStringLiteral("Preferenze..."));
    m.startAtLogin =
        menuAction(m.optionsMenu, "AvviaAccesso", QStringLiteral("Avvia all'accesso"), true);
    m.quit = menuAction(m.optionsMenu, "Esci", QStringLiteral("Esci"));
    m.quit->setShortcut(QKeySequence::Quit);
    m.about = menuAction(m.optionsMenu, "Informazioni", QStringLiteral("Informazioni su Tremoria"));
    m.optionsMenu->addActions({m.preferences, m.startAtLogin});
    m.optionsMenu->addSeparator();
    m.optionsMenu->addAction(m.about);
    m.optionsMenu->addSeparator();
    m.optionsMenu->addAction(m.quit);

    showCompanionEntries(m, false, false, false);
    return m;
}

void showCompanionEntries(const MenuControls &menus, bool parlon5, bool parlon4, bool textel)
{
    // One speech program is offered: the SAPI 5 one when it is there, else the SAPI 4 one.
    for (QAction *entry : {menus.sapi5, menus.sapi5Setup, menus.sapi5Separator})
        entry->setVisible(parlon5);
    for (QAction *entry : {menus.sapi4, menus.sapi4Setup, menus.sapi4Separator})
        entry->setVisible(parlon4 && !parlon5);
    menus.messageMenu->menuAction()->setVisible(textel);
}

QLabel *buildColumnHeader(QWidget *parent)
{
    return place<QLabel>(parent, "Label4", 0, 0, kOuterWidth, kHeaderHeight);
}

EventListView *buildEventList(QWidget *parent, QAbstractItemModel *rows)
{
    auto *list = new EventListView(parent);
    list->setObjectName(QStringLiteral("List1"));
    list->setModel(rows);
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setFont(listFont());
    return list;
}

QTimer *oneShotTimer(QObject *parent, const char *name, int milliseconds)
{
    auto *timer = new QTimer(parent);
    timer->setObjectName(QLatin1String(name));
    timer->setInterval(milliseconds);
    timer->setSingleShot(true);
    return timer;
}

void layOut(QLabel *header, QListView *list, QWidget *strip, const QSize &inner)
{
    header->setGeometry(0, 0, inner.width(), px(kHeaderHeight));
    const int listHeight = inner.height() - px(kHeaderHeight) - px(kStripHeight);
    if (listHeight >= 0)
        list->setGeometry(0, px(kHeaderHeight), inner.width(), listHeight);
    strip->move((inner.width() - px(kStripWidth)) / 2, inner.height() - px(kStripHeight));
}

void alignHeader(QLabel *header, const QListView *list, const QFont &base)
{
    // The list draws its text after its frame and the item's margin.
    const int frame = list->frameWidth();
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    header->setFont(alignedHeaderFont(base, list->font(), frame + margin));
}

QWidget *buildBusyIndicator(const StripControls &strip)
{
    auto *busy = new QProgressBar(strip.frame);
    busy->setObjectName(QStringLiteral("Busy"));
    busy->setRange(0, 0); // no end known: the bar moves to and fro
    busy->setTextVisible(false);
    busy->setGeometry(strip.lastRefreshLabel->geometry().adjusted(0, 3, 0, -3));
    busy->hide();
    return busy;
}

void showChoice(QComboBox *choices, const QString &value)
{
    bool isNumber = false;
    const double wanted = value.trimmed().toDouble(&isNumber);
    if (!isNumber)
        return;
    for (int i = 0; i < choices->count(); ++i) {
        if (choices->itemText(i).toDouble() == wanted) {
            choices->setCurrentIndex(i);
            return;
        }
    }
}

void setFittedText(QLabel *label, const QString &text, const QFont &font)
{
    // Down to two thirds of the font, then the text is as it comes.
    QFont fitted = font;
    const double least = font.pointSizeF() * 2 / 3;
    while (fitted.pointSizeF() > least &&
           QFontMetrics(fitted).horizontalAdvance(text) > label->contentsRect().width())
        fitted.setPointSizeF(fitted.pointSizeF() - 0.25);
    label->setFont(fitted);
    label->setText(text);
}

void setFittedText(QLineEdit *box, const QString &text, const QFont &font)
{
    // QLineEdit keeps two pixels clear on each side of its text.
    constexpr int kSideMargins = 4;
    const QMargins margins = box->textMargins();
    const int room = box->contentsRect().width() - margins.left() - margins.right() - kSideMargins;
    QFont fitted = font;
    const double least = font.pointSizeF() * 2 / 3;
    while (fitted.pointSizeF() > least && QFontMetrics(fitted).horizontalAdvance(text) > room)
        fitted.setPointSizeF(fitted.pointSizeF() - 0.25);
    if (box->font() != fitted)
        box->setFont(fitted);
    box->setText(text);
}

void setListAlert(QListView *list, bool alert)
{
    static const QColor kListColour(192, 255, 255);
    static const QColor kListAlertColour(255, 192, 192);
    QPalette colours = list->palette();
    colours.setColor(QPalette::Base, alert ? kListAlertColour : kListColour);
    list->setPalette(colours);
}

void showStale(QListView *list, QLabel *stamp, QWidget *busy, const QString &why)
{
    // Stale data: rows greyed, and the last-refresh stamp in dark red on amber.
    static const QColor kStaleRowColour(128, 128, 128);
    static const QColor kStaleStampInk(150, 0, 0);
    static const QColor kStaleStampBack(255, 214, 120);
    const bool stale = !why.isEmpty();
    // The rows stay readable: greyed, not hidden, their new-event marks kept.
    QPalette rows = list->palette();
    rows.setColor(QPalette::Text,
                  stale ? kStaleRowColour : QApplication::palette(list).color(QPalette::Text));
    list->setPalette(rows);
    const QPalette plain = QApplication::palette(stamp);
    QPalette colours = stamp->palette();
    colours.setColor(QPalette::WindowText,
                     stale ? kStaleStampInk : plain.color(QPalette::WindowText));
    colours.setColor(QPalette::Window, stale ? kStaleStampBack : plain.color(QPalette::Window));
    stamp->setPalette(colours);
    stamp->setAutoFillBackground(stale);
    stamp->setToolTip(plainToolTip(why));
    busy->setToolTip(plainToolTip(why)); // the bar lies over the stamp while a refresh waits
}
