#include "app/eventlistview.h"
#include "app/preferencesdialog.h"
#include "fdsnreplies.h"
#include "feed/pushchannel.h"
#include "feed/refreshcycle.h"
#include "settings/settingsstore.h"
#include "testtime.h"
#include "windowfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using fdsnreplies::eventLine;
using fdsnreplies::kHeader;

namespace {

QByteArray twoEvents()
{
    return kHeader + eventLine("2016-05-24T08:40:17", "2.3", "3 km NE Norcia (PG)") +
           eventLine("2016-05-24T07:00:00", "3.1", "Visso (MC)");
}

void retype(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClicks(edit, text);
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
}

} // namespace

/// The preferences as a user sets them: through the dialog, in use at once, kept at close and
/// shown again by the next start.
class TestPreferences : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_fx.isValid()); }
    void init() { m_fx.init(); }
    void cleanup() { m_fx.cleanup(); }

    void setThroughTheDialogKeptAndRestored();
    void providerChoiceAndProva();
    void groupsHintsAndSwitches();
    void realTimeAlertsSwitchedAndKept();

private:
    PreferencesDialog *openDialog()
    {
        m_fx.child<QAction>("Preferenze")->trigger();
        auto *dialog = m_fx.child<PreferencesDialog>("Preferenze");
        if (!QTest::qWaitForWindowExposed(dialog))
            qWarning("the dialog did not show");
        return dialog;
    }
    template <typename T> T *field(PreferencesDialog *dialog, const char *name)
    {
        return control<T>(dialog, name);
    }
    static void clickOk(PreferencesDialog *dialog)
    {
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    }

    WindowFixture m_fx;
};

void TestPreferences::setThroughTheDialogKeptAndRestored()
{
    m_fx.makeWindow();
    PreferencesDialog *dialog = openDialog();
    // Its buttons speak Italian too, whether or not the toolkit's translations are installed.
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annulla"));

    // Picking a provincial capital fills its coordinates.
    auto *home = field<QComboBox>(dialog, "CasaNome");
    home->lineEdit()->selectAll();
    QTest::keyClicks(home->lineEdit(), QStringLiteral("Roma"));
    QCOMPARE(field<QLineEdit>(dialog, "CasaLat")->text(), QStringLiteral("41.9028"));
    QCOMPARE(field<QLineEdit>(dialog, "CasaLon")->text(), QStringLiteral("12.4964"));

    // A value that cannot be taken is refused with its reason; the dialog stays open.
    retype(field<QLineEdit>(dialog, "AvvisoRaggioKm"), QStringLiteral("cento"));
    retype(field<QLineEdit>(dialog, "SilenzioDa"), QStringLiteral("23:00"));
    retype(field<QLineEdit>(dialog, "SilenzioA"), QStringLiteral("07:00"));
    retype(field<QLineEdit>(dialog, "SilenzioSoglia"), QStringLiteral("4.5"));
    retype(field<QLineEdit>(dialog, "AvvisoMagnitudo"), QStringLiteral("3.0"));
    clickOk(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY2(
        field<QLabel>(dialog, "Errore")->text().startsWith(QStringLiteral("Raggio non valido")),
        qPrintable(field<QLabel>(dialog, "Errore")->text()));

    QPointer<PreferencesDialog> closing(dialog);
    retype(field<QLineEdit>(dialog, "AvvisoRaggioKm"), QStringLiteral("50"));
    clickOk(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!closing, scaledMs(5000));

    // In use at once: the rows tell their distance from home, and their text stays as it was.
    m_fx.server->enqueueBody(twoEvents());
    m_fx.refresh();
    auto *list = m_fx.child<EventListView>("List1");
    // Seen at the start, it was not announced, and the tooltip says so after the distance.
    QCOMPARE(list->rowToolTip(1),
             QStringLiteral("Ora UTC: 24/05/2016 07.00.00\nDistanza da Roma: 106 km\nNon "
                            "annunciato: gi\u00e0 in elenco all'avvio"));
    QVERIFY(m_fx.rows().at(1).startsWith(QStringLiteral("Visso")));
    QVERIFY(!m_fx.rows().at(1).contains(QStringLiteral("km")));

    // Kept at close, beside the other settings.
    m_fx.window->close();
    const SettingsStore stored;
    const QList<std::pair<const char *, const char *>> expected{
        {"CasaNome", "Roma"},     {"CasaLat", "41.9028"},    {"CasaLon", "12.4964"},
        {"AvvisoMagnitudo", "3"}, {"AvvisoRaggioKm", "50"},  {"SilenzioDa", "23:00"},
        {"SilenzioA", "07:00"},   {"SilenzioSoglia", "4.5"},
    };
    for (const auto &[key, value] : expected)
        QCOMPARE(stored.read(QLatin1String(key), QStringLiteral("(none)")), QLatin1String(value));

    // And shown again by the next start.
    m_fx.makeWindow();
    dialog = openDialog();
    QCOMPARE(field<QComboBox>(dialog, "CasaNome")->currentText(), QStringLiteral("Roma"));
    QCOMPARE(field<QLineEdit>(dialog, "AvvisoRaggioKm")->text(), QStringLiteral("50"));
    QCOMPARE(field<QLineEdit>(dialog, "SilenzioDa")->text(), QStringLiteral("23:00"));
    QCOMPARE(field<QLineEdit>(dialog, "SilenzioSoglia")->text(), QStringLiteral("4.5"));
}

void TestPreferences::providerChoiceAndProva()
{
    m_fx.makeWindow();
    PreferencesDialog *dialog = openDialog();
    auto *provider = field<QComboBox>(dialog, "Fornitore");
    auto *address = field<QLineEdit>(dialog, "Indirizzo");
    const QString loopback = m_fx.server->baseUrl().toString();

    // The stored service is none of the known ones: "another", its address editable.
    QCOMPARE(provider->currentText(), QStringLiteral("Altro servizio FDSN"));
    QCOMPARE(address->text(), loopback);
    QVERIFY(address->isEnabled());

    // A known provider brings its address.
    provider->setFocus();
    QTest::keyClick(provider, Qt::Key_Home);
    QCOMPARE(provider->currentText(), QStringLiteral("INGV"));
    QCOMPARE(address->text(), QStringLiteral("https://webservices.ingv.it"));
    QVERIFY(!address->isEnabled());

    // An address in the clear across a network is taken, with a warning while it stands.
    auto *warning = field<QLabel>(dialog, "AvvisoNonCifrato");
    QVERIFY(!warning->isVisibleTo(dialog));
    QTest::keyClick(provider, Qt::Key_End);
    retype(address, QStringLiteral("http://quake.example.org"));
    QVERIFY(warning->isVisibleTo(dialog));
    retype(address, loopback);
    QVERIFY(!warning->isVisibleTo(dialog));
    QTest::keyClick(provider, Qt::Key_Home);

    // "Prova" asks the service typed and says what came.
    QTest::keyClick(provider, Qt::Key_End);
    retype(address, loopback);
    m_fx.server->enqueueBody(twoEvents());
    QTest::mouseClick(field<QPushButton>(dialog, "Prova"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(field<QLabel>(dialog, "EsitoProva")->text(),
                              QStringLiteral("Il servizio risponde: 2 eventi"), scaledMs(5000));
    m_fx.server->enqueue({503, "Service Unavailable", {}});
    QTest::mouseClick(field<QPushButton>(dialog, "Prova"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(field<QLabel>(dialog, "EsitoProva")->text(),
                              QStringLiteral("Il servizio risponde: Service Unavailable"),
                              scaledMs(5000));
    retype(address, QStringLiteral("ftp://example.invalid"));
    QTest::mouseClick(field<QPushButton>(dialog, "Prova"), Qt::LeftButton);
    QVERIFY(!field<QLabel>(dialog, "EsitoProva")->text().startsWith(QStringLiteral("Il servizio")));

    // The provider taken is the one the next refresh asks.
    retype(address, loopback);
    clickOk(dialog);
    QCOMPARE(m_fx.window->cycle()->service(), loopback);
}

void TestPreferences::groupsHintsAndSwitches()
{
    m_fx.makeWindow();
    PreferencesDialog *dialog = openDialog();
    for (const char *name : {"Casa", "Avvisi", "Silenzio", "Servizio", "Programma"})
        QVERIFY2(dialog->findChild<QGroupBox *>(QLatin1String(name)), name);

    // Nothing set: the fields are empty, and their hints say so in words, not as values.
    for (const char *name :
         {"CasaLat", "CasaLon", "AvvisoMagnitudo", "AvvisoRaggioKm", "SilenzioDa", "SilenzioA"}) {
        auto *edit = field<QLineEdit>(dialog, name);
        QVERIFY2(edit->text().isEmpty(), name);
        QVERIFY2(!edit->placeholderText().contains(QRegularExpression(QStringLiteral("\\d"))),
                 qPrintable(edit->placeholderText()));
        QVERIFY2(edit->font().italic(), name);
    }
    QCOMPARE(field<QLineEdit>(dialog, "NotificheUrgenti")->text(), QStringLiteral("4.0"));
    QVERIFY(field<QCheckBox>(dialog, "Notifiche")->isChecked());
    QCOMPARE(field<QComboBox>(dialog, "ChiudiInTray")->currentText(),
             QStringLiteral("resta attivo nell'area di notifica"));

    // Notifications off, urgent from 3.5, closing ends the monitor; a new address is asked at
    // once.
    retype(field<QLineEdit>(dialog, "NotificheUrgenti"), QStringLiteral("3.5"));
    field<QCheckBox>(dialog, "Notifiche")->click();
    QVERIFY(!field<QLineEdit>(dialog, "NotificheUrgenti")->isEnabled());
    field<QComboBox>(dialog, "ChiudiInTray")->setCurrentIndex(1);
    m_fx.server->enqueueBody(twoEvents());
    retype(field<QLineEdit>(dialog, "Indirizzo"), m_fx.server->baseUrl().toString() + "/");
    QSignalSpy ended(m_fx.window.get(), &MainWindow::refreshEnded);
    clickOk(dialog);
    QVERIFY(ended.wait(scaledMs(10000)));
    QCOMPARE(m_fx.server->targets().size(), 1);
    QCOMPARE(m_fx.rows().size(), 2);

    m_fx.window->close();
    const SettingsStore stored;
    QCOMPARE(stored.read(QStringLiteral("Notifiche"), QString()), QStringLiteral("False"));
    QCOMPARE(stored.read(QStringLiteral("NotificheUrgenti"), QString()), QStringLiteral("3.5"));
    QCOMPARE(stored.read(QStringLiteral("ChiudiInTray"), QString()), QStringLiteral("False"));
}

// The real-time alerts' box and address: the default filled in when checked, a warning for an
// address in the clear, a bad one refused, kept at close and shown again; off is kept empty.
// Nothing is ever taken but a loopback address, so that no window of the suite reaches a
// service off this machine.
void TestPreferences::realTimeAlertsSwitchedAndKept()
{
    m_fx.makeWindow();
    PreferencesDialog *dialog = openDialog();
    auto *on = field<QCheckBox>(dialog, "TempoReale");
    auto *address = field<QLineEdit>(dialog, "IndirizzoTempoReale");
    auto *warning = field<QLabel>(dialog, "AvvisoTempoRealeNonCifrato");
    auto *about = field<QLabel>(dialog, "SpiegazioneTempoReale");
    auto *error = field<QLabel>(dialog, "Errore");
    QCOMPARE(on->text(), QStringLiteral("Avvisi in tempo reale:"));
    // Stored empty: off, no address, and the hint says what to write.
    QVERIFY(!on->isChecked());
    QVERIFY(!address->isEnabled());
    QVERIFY(address->text().isEmpty());
    QVERIFY(address->font().italic());
    QVERIFY(!warning->isVisibleTo(dialog));
    // The note names the provider the list comes from.
    QVERIFY2(about->text().contains(QStringLiteral("conferma al servizio FDSN e non invia nulla")),
             qPrintable(about->text()));
    auto *provider = field<QComboBox>(dialog, "Fornitore");
    provider->setFocus();
    QTest::keyClick(provider, Qt::Key_Home);
    QVERIFY2(about->text().contains(QStringLiteral("conferma a INGV e non invia nulla")),
             qPrintable(about->text()));
    QTest::keyClick(provider, Qt::Key_End);
    retype(field<QLineEdit>(dialog, "Indirizzo"), m_fx.server->baseUrl().toString());

    // Checked with no address: the default comes in, to be edited.
    on->click();
    QVERIFY(address->isEnabled());
    QCOMPARE(address->text(),
             QStringLiteral("wss://www.seismicportal.eu/standing_order/websocket"));
    QVERIFY(!warning->isVisibleTo(dialog));

    // In the clear across a network: a warning while it stands; on loopback none.
    retype(address, QStringLiteral("ws://push.example.org/live"));
    QVERIFY(warning->isVisibleTo(dialog));
    retype(address, QStringLiteral("ws://127.0.0.1:9/live"));
    QVERIFY(!warning->isVisibleTo(dialog));

    // What is no push address is refused with the field named; the dialog stays open.
    for (const auto &[typed, message] :
         {std::pair{"https://www.seismicportal.eu", "Indirizzo degli avvisi in tempo reale non "
                                                    "valido: serve un indirizzo ws:// o wss://"},
          std::pair{"", "Avvisi in tempo reale: scrivere l'indirizzo del servizio, o togliere la "
                        "spunta"}}) {
        retype(address, QLatin1String(typed));
        clickOk(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY2(error->text().startsWith(QLatin1String(message)), qPrintable(error->text()));
    }

    QPointer<PreferencesDialog> closing(dialog);
    const QString loopback = QStringLiteral("ws://127.0.0.1:9/live");
    retype(address, loopback);
    clickOk(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!closing, scaledMs(5000));
    // The window listens there at once.
    QCOMPARE(m_fx.window->pushChannel()->address(), QUrl(loopback));
    m_fx.window->close();
    QCOMPARE(SettingsStore().read(QStringLiteral("TempoReale"), QStringLiteral("(none)")),
             loopback);

    // Shown again by the next start; switched off, it is kept empty.
    m_fx.makeWindow();
    QCOMPARE(m_fx.window->pushChannel()->address(), QUrl(loopback));
    dialog = openDialog();
    on = field<QCheckBox>(dialog, "TempoReale");
    address = field<QLineEdit>(dialog, "IndirizzoTempoReale");
    QVERIFY(on->isChecked());
    QVERIFY(address->isEnabled());
    QCOMPARE(address->text(), loopback);
    on->click();
    QVERIFY(!address->isEnabled());
    closing = dialog;
    clickOk(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!closing, scaledMs(5000));
    QVERIFY(!m_fx.window->pushChannel()->isStarted());
    QVERIFY(!m_fx.child<QLabel>("TempoReale")->isVisible());
    m_fx.window->close();
    QCOMPARE(SettingsStore().read(QStringLiteral("TempoReale"), QStringLiteral("(none)")),
             QString());
}

QTEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
