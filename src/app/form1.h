#pragma once

#include "effects.h"
#include "kmldocument.h"

#include <QCoreApplication>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <array>
#include <optional>

class FdsnClient;
class Form2;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QStringListModel;
class QTimer;
struct FdsnReply;
struct ParsedEvent;

/// The monitor's main window: the column header, the event list and the strip of controls
/// along the bottom, the menu bar, and the refresh cycle that keeps the list current.
///
/// Controls carry their names as object names (List1, Combo3, Timer1, AttVoc5 ...); the
/// members of a control array are named with their index (Label2_0, Label2_1, Label3_0 ...).
class Form1 : public QMainWindow
{
    Q_OBJECT
public:
    /// A window whose alerts reach the desktop: programs, browser, sound.
    explicit Form1(QWidget *parent = nullptr);
    /// A window whose alerts go through `effects`.
    explicit Form1(AlertEffects effects, QWidget *parent = nullptr);
    ~Form1() override;

    /// The start-up sequence after the single-instance test: caption, companion menus,
    /// column header, settings. A failing step shows why in the status caption and skips
    /// the steps after it; the countdown runs in any case.
    void startUp();

    /// Starts one refresh: asks the FDSN service and, when the reply is in, fills the hidden
    /// lists and the visible list. Does nothing while a refresh is still waiting.
    void newINGV();

    /// Rebuilds List1 from the hidden lists in the order named by the caption of Sorted.
    void Sorta();

    /// Holds the outer width and lays out header, list and strip over the inner area.
    void LayoutMainWindow();

    /// One tick of the countdown (Timer1 calls it every second).
    void onTimer1Tick();

    /// The delayed automatic map display (Timer2 calls it once, ten seconds after a new event).
    void onTimer2Tick();

    /// Opens the map file in the desktop's program for .kml (Timer3 calls it once).
    void onTimer3Tick();

    /// Shows an event on the map chosen in Gt. `t` says which: "N" the newest event of the
    /// last reply, "" the row of List1 with the focus, a row number adds that row to the
    /// group without showing it, "fine" shows the group (and clears `t`). A failure is shown
    /// in the status caption.
    void GH(QString &t);

    /// Makes `text` heard in the first way switched on: a speech program, the on-line page
    /// (which shortens and spells out `text` in place), or the alert sound.
    void Announce(QString &text);

    /// The hidden lists: 0 keeps its lines in text order (case ignored), 1 in reply order.
    const QStringList &hiddenList(int index) const { return m_list2.at(index); }

    QString utilityFolder() const { return UtilityFolder; }
    QString refreshInterval() const { return RefreshInterval; }
    QString announceText() const { return AnnounceText; }
    QString lastEventTime() const { return LastEventTime; }
    QString viewPlacemarks() const { return m_view.placemarks(); }
    QString groupPlacemarks() const { return GroupPlacemarks; }
    Form2 *mapViewer() const;
    QString fdsnService() const { return m_fdsnService; }

    /// The folder of the files read beside the program (Aiuto.txt, sisma.wav, template.txt);
    /// the executable's own folder unless set.
    void setProgramFolder(const QString &folder) { m_programFolder = folder; }

    /// Milliseconds a refresh waits without data before it gives up (60 s by default).
    void setRequestTimeout(int milliseconds);

    /// True while a refresh waits for the service.
    bool isRefreshing() const;

signals:
    /// A refresh has ended, whatever its outcome.
    void refreshEnded();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void buildStrip(QWidget *strip);
    void buildMenus();
    void alignHeader();

    QString restoreSettings();
    void SaveSettings();
    void keepRestoredHeight();
    std::optional<double> restoredTwips(const QString &key) const;
    void showCompanionMenus();

    void setStatus(const QString &text);
    void setLastRefresh(const QString &text);
    void onLabel2Change();

    void onReply(const FdsnReply &reply);
    void newEventStep(const ParsedEvent &event);
    void TTs(QString &avviso);
    void AltSound();
    void onSpeechPageFailed();
    void onOpenFailed(const QUrl &url);
    void onVoiceClick(QAction *clicked);
    void startCompanion(const QString &fileName, const QString &argument);
    void setListAlert(bool alert);
    QString showOnMap(QString &t);
    QString showMapPage(const EventValues &event);
    void onAgClick();
    void chooseMapProgram(QAction *choice);
    void onCommand1Click();
    void onCombo1Click(int index);
    void onCombo2Click(int index);
    void onSortedClick();

    QString timer1Tag() const;
    void setTimer1Tag(const QString &tag);

    // Window members
    QString UtilityFolder;
    QString RefreshInterval = QStringLiteral("360");
    QString m_fdsnService;
    QString m_programFolder = QCoreApplication::applicationDirPath();
    QString LastEventTime;
    QString AnnounceText;
    AlertEffects m_effects;
    PlacemarkView m_view; // ViewPlacemarks
    QString GroupPlacemarks;
    QPointer<Form2> m_form2;
    std::array<QStringList, 2> m_list2;
    int m_restoredOuterHeight = 0;
    QHash<QString, double> m_restoredTwips; // geometry keys as read, in twips
    bool m_closed = false;

    FdsnClient *m_fdsn = nullptr;

    // Controls on the window
    QLabel *Label4 = nullptr;
    QListView *List1 = nullptr;
    QStringListModel *m_rows = nullptr;
    QWidget *Frame1 = nullptr;
    QTimer *Timer1 = nullptr;
    QTimer *Timer2 = nullptr;
    QTimer *Timer3 = nullptr;

    // Controls in the strip
    std::array<QLabel *, 3> Label3{};
    std::array<QLabel *, 2> Label2{};
    QComboBox *Combo3 = nullptr;
    QComboBox *Combo1 = nullptr;
    QLineEdit *Text1 = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *Combo2 = nullptr;
    QLineEdit *Text2 = nullptr;
    QCheckBox *Check3 = nullptr;
    QCheckBox *Check2 = nullptr;
    QCheckBox *Check1 = nullptr;
    QLineEdit *Text3 = nullptr;
    QPushButton *Command1 = nullptr;

    // Menus
    QAction *Aiuto = nullptr;
    QMenu *svg = nullptr;
    QAction *AttVoc5 = nullptr;
    QAction *Config5 = nullptr;
    QAction *s5 = nullptr;
    QAction *AttVoc4 = nullptr;
    QAction *Config4 = nullptr;
    QAction *s4 = nullptr;
    QAction *asvg = nullptr;
    QAction *psvg = nullptr;
    QMenu *InSms = nullptr;
    QAction *ConfSms = nullptr;
    QAction *AttSms = nullptr;
    QMenu *Gt = nullptr;
    QAction *Gm = nullptr;
    QAction *Ge = nullptr;
    QAction *Ag = nullptr;
    QAction *Sorted = nullptr;
    QAction *Utilita = nullptr;
    QAction *VaiSito = nullptr;
};
