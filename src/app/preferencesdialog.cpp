#include "app/preferencesdialog.h"

#include "feed/eventline.h"
#include "feed/fdsnclient.h"
#include "feed/fdsnquery.h"
#include "feed/providers.h"
#include "settings/homeplaces.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

template <typename W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Gives `edit` a hint that, while it is empty, says what empty means, in italics so that it
// does not read as a value.
void setHint(QLineEdit *edit, const QString &hint)
{
    edit->setPlaceholderText(hint);
    const auto italicWhileEmpty = [edit](const QString &now) {
        QFont font = edit->font();
        font.setItalic(now.isEmpty());
        edit->setFont(font);
    };
    QObject::connect(edit, &QLineEdit::textChanged, edit, italicWhileEmpty);
    italicWhileEmpty(edit->text());
}

QLineEdit *field(const char *name, const QString &text, const QString &hint)
{
    auto *edit = named(new QLineEdit(text), name);
    setHint(edit, hint);
    return edit;
}

// The fields of every group start at one edge: their labels share the widest one's width.
void alignLabels(const QList<QFormLayout *> &forms)
{
    int widest = 0;
    QList<QWidget *> labels;
    for (QFormLayout *form : forms) {
        for (int row = 0; row < form->rowCount(); ++row) {
            if (QLayoutItem *item = form->itemAt(row, QFormLayout::LabelRole)) {
                if (QWidget *label = item->widget()) {
                    labels << label;
                    widest = std::max(widest, label->sizeHint().width());
                }
            }
        }
    }
    for (QWidget *label : std::as_const(labels))
        label->setMinimumWidth(widest);
}

QGroupBox *group(const char *name, const QString &title, QLayout *content)
{
    auto *box = named(new QGroupBox(title), name);
    box->setLayout(content);
    return box;
}

} // namespace

PreferencesDialog::PreferencesDialog(const Preferences &current, const QString &threshold,
                                     QWidget *parent)
    : QDialog(parent), m_threshold(threshold), m_client(new FdsnClient(this))
{
    setObjectName(QStringLiteral("Preferenze"));
    setWindowTitle(QStringLiteral("Preferenze"));
    const PreferenceTexts t = textsOf(current);

    m_homeName = named(new QComboBox, "CasaNome");
    m_homeName->setEditable(true);
    m_homeName->addItem(QString());
    for (const NamedPlace &place : provincialCapitals())
        m_homeName->addItem(place.name);
    m_homeName->setCurrentText(t.homeName);
    setHint(m_homeName->lineEdit(), QStringLiteral("nessuna: un capoluogo, o le coordinate"));
    m_homeLatitude = field("CasaLat", t.homeLatitude, QStringLiteral("latitudine"));
    m_homeLongitude = field("CasaLon", t.homeLongitude, QStringLiteral("longitudine"));
    auto *homeRow = new QHBoxLayout;
    homeRow->addWidget(m_homeLatitude);
    homeRow->addWidget(m_homeLongitude);
    auto *home = new QFormLayout;
    home->addRow(QStringLiteral("Luogo:"), m_homeName);
    home->addRow(QStringLiteral("Latitudine, longitudine:"), homeRow);

    m_minMagnitude =
        field("AvvisoMagnitudo", t.minMagnitude, QStringLiteral("come la soglia dell'elenco"));
    m_radius = field("AvvisoRaggioKm", t.radiusKm, QStringLiteral("nessun raggio"));
    m_notifications = named(new QCheckBox(QStringLiteral("Notifiche sul desktop")), "Notifiche");
    m_notifications->setChecked(current.notifications);
    m_criticalFrom = field("NotificheUrgenti", t.criticalFrom, QString());
    m_criticalFrom->setToolTip(
        QStringLiteral("Le notifiche urgenti restano sullo schermo; lo sono anche gli eventi "
                       "entro il raggio da casa"));
    auto *alerts = new QFormLayout;
    alerts->addRow(QStringLiteral("Da magnitudo:"), m_minMagnitude);
    alerts->addRow(QStringLiteral("O entro km da casa:"), m_radius);
    alerts->addRow(QString(), m_notifications);
    alerts->addRow(QStringLiteral("Notifiche urgenti da magnitudo:"), m_criticalFrom);
    connect(m_notifications, &QCheckBox::toggled, m_criticalFrom, &QWidget::setEnabled);
    m_criticalFrom->setEnabled(current.notifications);

    m_quietFrom = field("SilenzioDa", t.quietFrom, QStringLiteral("hh:mm"));
    m_quietTo = field("SilenzioA", t.quietTo, QStringLiteral("hh:mm"));
    m_alwaysSound = field("SilenzioSoglia", t.alwaysSoundFrom, QString());
    auto *quietRow = new QHBoxLayout;
    quietRow->addWidget(new QLabel(QStringLiteral("dalle")));
    quietRow->addWidget(m_quietFrom);
    quietRow->addWidget(new QLabel(QStringLiteral("alle")));
    quietRow->addWidget(m_quietTo);
    auto *quiet = new QFormLayout;
    quiet->addRow(QStringLiteral("Ore di silenzio:"), quietRow);
    quiet->addRow(QStringLiteral("Suona comunque da magnitudo:"), m_alwaysSound);

    m_provider = named(new QComboBox, "Fornitore");
    for (const Provider &provider : knownProviders())
        m_provider->addItem(provider.name, provider.address);
    m_provider->addItem(QStringLiteral("Altro servizio FDSN"));
    m_address = field("Indirizzo", t.service, QStringLiteral("indirizzo http o https"));
    m_try = named(new QPushButton(QStringLiteral("Prova")), "Prova");
    m_tryResult = named(new QLabel, "EsitoProva");
    m_tryResult->setWordWrap(true);
    m_tryResult->setTextFormat(Qt::PlainText);
    m_tryResult->hide(); // until there is something to say
    auto *addressRow = new QHBoxLayout;
    addressRow->addWidget(m_address, 1);
    addressRow->addWidget(m_try);
    // An address in the clear works, and says what it risks while it is typed.
    m_plainWarning = named(
        new QLabel(QStringLiteral("Indirizzo non cifrato (http): chi sta sulla rete può cambiare o "
                                  "togliere gli eventi. Meglio https.")),
        "AvvisoNonCifrato");
    m_plainWarning->setTextFormat(Qt::PlainText);
    m_plainWarning->setWordWrap(true);
    m_plainWarning->setStyleSheet(QStringLiteral("color: #8a4b00"));
    const auto warnIfPlain = [this](const QString &address) {
        m_plainWarning->setVisible(isPlainService(address));
    };
    connect(m_address, &QLineEdit::textChanged, this, warnIfPlain);
    warnIfPlain(m_address->text());
    // The real-time alerts: their address is edited only while they are on.
    m_pushOn = named(new QCheckBox(QStringLiteral("Avvisi in tempo reale:")), "TempoReale");
    m_pushOn->setChecked(t.pushOn);
    m_pushAddress =
        field("IndirizzoTempoReale", t.pushService, QStringLiteral("indirizzo ws:// o wss://"));
    m_pushAddress->setEnabled(t.pushOn);
    // Wide enough for the default address whole.
    m_pushAddress->setMinimumWidth(
        m_pushAddress->fontMetrics().horizontalAdvance(QLatin1String(kDefaultPushService)) +
        m_pushAddress->fontMetrics().averageCharWidth() * 3);
    // The notes under it break their lines themselves: a label that wraps is given too little
    // height by the dialog's layout, and the dialog already nearly fills a small screen.
    m_pushPlainWarning =
        named(new QLabel(QStringLiteral("Indirizzo non cifrato (ws): chi sta sulla rete può\n"
                                        "inventare o togliere gli avvisi. Meglio wss.")),
              "AvvisoTempoRealeNonCifrato");
    m_pushPlainWarning->setTextFormat(Qt::PlainText);
    m_pushPlainWarning->setStyleSheet(QStringLiteral("color: #8a4b00"));
    m_pushAbout = named(new QLabel, "SpiegazioneTempoReale");
    m_pushAbout->setTextFormat(Qt::PlainText);
    connect(m_pushOn, &QCheckBox::toggled, this, &PreferencesDialog::onPushToggled);
    connect(m_pushAddress, &QLineEdit::textChanged, this, &PreferencesDialog::showPushNotes);
    connect(m_address, &QLineEdit::textChanged, this, &PreferencesDialog::showPushNotes);
    showPushNotes();

    auto *service = new QFormLayout;
    service->addRow(QStringLiteral("Dati da:"), m_provider);
    service->addRow(QStringLiteral("Indirizzo:"), addressRow);
    service->addRow(QString(), m_plainWarning);
    service->addRow(QString(), m_tryResult);
    service->addRow(m_pushOn, m_pushAddress);
    service->addRow(QString(), m_pushPlainWarning);
    service->addRow(QString(), m_pushAbout);

    m_onClose = named(new QComboBox, "ChiudiInTray");
    m_onClose->addItem(QStringLiteral("resta attivo nell'area di notifica"), true);
    m_onClose->addItem(QStringLiteral("esce da Tremoria"), false);
    m_onClose->setCurrentIndex(current.closeToTray ? 0 : 1);
    m_startAtLogin = named(new QCheckBox(QStringLiteral("Avvia all'accesso")), "AvviaAccesso");
    m_startAtLogin->setChecked(current.startAtLogin);
    auto *program = new QFormLayout;
    program->addRow(QStringLiteral("Alla chiusura della finestra:"), m_onClose);
    program->addRow(QString(), m_startAtLogin);

    m_error = named(new QLabel, "Errore");
    m_error->setWordWrap(true);
    m_error->setTextFormat(Qt::PlainText);
    m_error->setStyleSheet(QStringLiteral("color: #b00000"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // The toolkit names its buttons in English unless its translations are installed.
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));

    alignLabels({home, alerts, quiet, service, program});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group("Casa", QStringLiteral("Casa"), home));
    layout->addWidget(group("Avvisi", QStringLiteral("Avvisi"), alerts));
    layout->addWidget(group("Silenzio", QStringLiteral("Silenzio"), quiet));
    layout->addWidget(group("Servizio", QStringLiteral("Servizio"), service));
    layout->addWidget(group("Programma", QStringLiteral("Programma"), program));
    layout->addWidget(m_error);
    layout->addWidget(buttons);

    int provider = m_provider->count() - 1;
    for (int i = 0; i < knownProviders().size(); ++i) {
        if (knownProviders().at(i).address == t.service)
            provider = i;
    }
    m_provider->setCurrentIndex(provider);
    m_address->setEnabled(provider == m_provider->count() - 1);

    connect(m_provider, &QComboBox::activated, this, &PreferencesDialog::onProviderPicked);
    connect(m_homeName, &QComboBox::currentTextChanged, this, &PreferencesDialog::onHomePicked);
    connect(m_try, &QPushButton::clicked, this, &PreferencesDialog::tryService);
    connect(m_client, &FdsnClient::finished, this, &PreferencesDialog::onTried);
    connect(buttons, &QDialogButtonBox::accepted, this, &PreferencesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PreferencesDialog::reject);
}

PreferencesDialog::~PreferencesDialog() = default;

void PreferencesDialog::onProviderPicked(int index)
{
    const bool other = index == m_provider->count() - 1;
    m_address->setEnabled(other);
    if (!other)
        m_address->setText(m_provider->itemData(index).toString());
}

void PreferencesDialog::onHomePicked(const QString &name)
{
    if (const std::optional<NamedPlace> capital = capitalNamed(name)) {
        m_homeLatitude->setText(QString::number(capital->point.latitude, 'f', 4));
        m_homeLongitude->setText(QString::number(capital->point.longitude, 'f', 4));
    } else if (name.isEmpty()) {
        m_homeLatitude->clear();
        m_homeLongitude->clear();
    }
}

void PreferencesDialog::tryService()
{
    QString error;
    const QUrl url =
        fdsnQueryUrl(m_address->text().trimmed(), QDate::currentDate(), m_threshold, &error);
    if (!url.isValid()) {
        showTried(error);
        return;
    }
    showTried(QStringLiteral("Richiesta in corso..."));
    m_try->setEnabled(false);
    m_client->get(url);
}

void PreferencesDialog::onTried(const FdsnReply &reply)
{
    m_try->setEnabled(true);
    if (!reply.received) {
        showTried(reply.error);
    } else if (reply.status == 204) {
        showTried(QStringLiteral("Il servizio risponde: nessun evento"));
    } else if (reply.status != 200) {
        showTried(QStringLiteral("Il servizio risponde: %1").arg(reply.reason));
    } else {
        const QString &text = reply.body;
        if (!hasEventHeader(text)) {
            showTried(QStringLiteral("Il servizio risponde, ma non con eventi FDSN"));
            return;
        }
        const int count = parseReply(text, QString()).count;
        showTried(QStringLiteral("Il servizio risponde: %1 eventi").arg(count));
    }
}

void PreferencesDialog::showTried(const QString &text)
{
    m_tryResult->setText(text);
    m_tryResult->show();
}

void PreferencesDialog::onPushToggled(bool on)
{
    m_pushAddress->setEnabled(on);
    if (on && m_pushAddress->text().trimmed().isEmpty())
        m_pushAddress->setText(QString::fromLatin1(kDefaultPushService));
    showPushNotes();
}

void PreferencesDialog::showPushNotes()
{
    const bool on = m_pushOn->isChecked();
    m_pushPlainWarning->setVisible(on && isPlainPushService(m_pushAddress->text()));
    // The provider named is the one the list comes from, as typed above.
    const Provider *provider = providerOf(m_address->text().trimmed());
    const QString asked =
        provider ? QStringLiteral("a ") + provider->name : QStringLiteral("al servizio FDSN");
    m_pushAbout->setText(QStringLiteral("EMSC segnala i terremoti appena pubblicati;\n"
                                        "Tremoria ne chiede conferma %1 e non invia nulla.")
                             .arg(asked));
}

PreferenceTexts PreferencesDialog::texts() const
{
    PreferenceTexts t;
    t.service = m_address->text();
    t.homeName = m_homeName->currentText();
    t.homeLatitude = m_homeLatitude->text();
    t.homeLongitude = m_homeLongitude->text();
    t.minMagnitude = m_minMagnitude->text();
    t.radiusKm = m_radius->text();
    t.quietFrom = m_quietFrom->text();
    t.quietTo = m_quietTo->text();
    t.alwaysSoundFrom = m_alwaysSound->text();
    t.criticalFrom = m_criticalFrom->text();
    t.pushOn = m_pushOn->isChecked();
    t.pushService = m_pushAddress->text();
    return t;
}

void PreferencesDialog::accept()
{
    auto taken = preferencesFromTexts(texts());
    if (const QString *why = std::get_if<QString>(&taken)) {
        m_error->setText(*why);
        return;
    }
    m_taken = std::get<Preferences>(taken);
    m_taken.notifications = m_notifications->isChecked();
    m_taken.closeToTray = m_onClose->currentData().toBool();
    m_taken.startAtLogin = m_startAtLogin->isChecked();
    QDialog::accept();
}
