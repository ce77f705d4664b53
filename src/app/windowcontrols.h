#pragma once

#include <QFont>

#include <array>

class EventListView;
class HistoryBox;
class QAbstractItemModel;
class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QMainWindow;
class QMenu;
class QPushButton;
class QSize;
class QString;
class QTimer;
class QWidget;

/// Positions and sizes of the window are given in twips; these are the window's fonts, whose
/// widths match the fonts the layout was drawn for.
QFont uiFont(double points);
QFont listFont();

/// The controls of the strip along the bottom of the main window ("Frame1"), each under its
/// object name, placed in twips over the strip as drawn.
struct StripControls
{
    QWidget *frame = nullptr;
    std::array<QLabel *, 3> captions{}; ///< "Msg:", "Data e ora:", "Soglia:"
    QLabel *statusLabel = nullptr;      ///< hidden under the history
    HistoryBox *history = nullptr;      ///< the newest status message and all before it
    QLabel *lastRefreshLabel = nullptr;
    QComboBox *thresholdChoices = nullptr;
    QLineEdit *threshold = nullptr;
    QLabel *eventCount = nullptr;
    QComboBox *intervalChoices = nullptr;
    QLineEdit *secondsLeft = nullptr;
    QCheckBox *stop = nullptr;
    QCheckBox *single = nullptr;
    QCheckBox *autoDisplay = nullptr;
    QLineEdit *filter = nullptr;
    QPushButton *refreshButton = nullptr;
};

/// Builds the strip inside `parent`, with its controls in their design state.
StripControls buildStrip(QWidget *parent);

/// The entries of the menu bar, each under its object name.
struct MenuControls
{
    QAction *help = nullptr;
    QMenu *voiceMenu = nullptr;
    QAction *sapi5 = nullptr;
    QAction *sapi5Setup = nullptr;
    QAction *sapi5Separator = nullptr;
    QAction *sapi4 = nullptr;
    QAction *sapi4Setup = nullptr;
    QAction *sapi4Separator = nullptr;
    QAction *onlineVoice = nullptr;
    QActionGroup *voices = nullptr; ///< sapi5, sapi4 and onlineVoice: one left checked by a click
    QAction *tryVoice = nullptr;
    QMenu *messageMenu = nullptr;
    QAction *messageSetup = nullptr;
    QAction *messagesOn = nullptr;
    QMenu *mapMenu = nullptr;
    QAction *googleMaps = nullptr;
    QAction *googleEarth = nullptr;
    QAction *eventMap = nullptr;
    QAction *openGroup = nullptr;
    QAction *order = nullptr;
    QAction *encyclopedia = nullptr;
    QAction *makerSite = nullptr;
    QMenu *optionsMenu = nullptr;
    QAction *preferences = nullptr;
    QAction *startAtLogin = nullptr; ///< checked while the desktop starts the monitor at login
    QAction *about = nullptr;        ///< "Informazioni su Tremoria"
    QAction *quit = nullptr;         ///< "Esci": ends the monitor, tray or not
};

/// Builds the menu bar of `window`; the entries of the companion programs start hidden.
MenuControls buildMenus(QMainWindow *window, const QString &makerDomain);

/// Shows the entries of the companion programs that are there: the speech program "Parlon5.exe",
/// else "Parlon4.exe", and the text message program "Textel.exe"; the others are hidden.
void showCompanionEntries(const MenuControls &menus, bool parlon5, bool parlon4, bool textel);

/// The column header ("Label4"), its caption to be set.
QLabel *buildColumnHeader(QWidget *parent);

/// The event list ("List1") showing `rows` in the fixed-pitch font, several rows selectable.
EventListView *buildEventList(QWidget *parent, QAbstractItemModel *rows);

/// The busy indicator laid over the last-refresh stamp of `strip`, hidden.
QWidget *buildBusyIndicator(const StripControls &strip);

/// Makes the item of `choices` whose number equals `value` the current one, so that the list
/// opens on it; a value that is no number, or none of the items, leaves the choice as it is.
void showChoice(QComboBox *choices, const QString &value);

/// Sets `text` in `label` with `font`, made smaller (down to two thirds) where the text would
/// not fit the label's width.
void setFittedText(QLabel *label, const QString &text, const QFont &font);

/// The same for a box: the countdown's four digits of an hour fit its narrow box.
void setFittedText(QLineEdit *box, const QString &text, const QFont &font);

/// A one-shot timer named `name` of `milliseconds`, not started.
QTimer *oneShotTimer(QObject *parent, const char *name, int milliseconds);

/// The outer width the window is held at, in twips.
inline constexpr int kOuterWidth = 14800;

/// Lays out the inner area of `inner` pixels: the header along the top, the strip centred
/// along the bottom, the list between them; with no room left for the list it stays as it was.
void layOut(QLabel *header, QListView *list, QWidget *strip, const QSize &inner);

/// Gives the header a font, after `base`, that puts each heading over its column of the list.
void alignHeader(QLabel *header, const QListView *list, const QFont &base);

/// Colours the list's background for new events that wait to be shown on the map (`alert`), or
/// as it always is.
void setListAlert(QListView *list, bool alert);

/// Marks the data as stale, `why` in the tooltips of the last-refresh stamp and of the busy
/// indicator over it: the rows greyed, the stamp in dark red on amber. An empty `why` takes
/// the marks away.
void showStale(QListView *list, QLabel *stamp, QWidget *busy, const QString &why);
