#include "app/preferencesdialog.h"

#include "app/homeplaces.h"
#include "feed/eventline.h"
#include "feed/fdsnclient.h"
#include "feed/fdsnquery.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

template <typename W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLineEdit *field(const char *name, const QString &text, const QString &placeholder)
{
    auto *edit = named(new QLineEdit(text), name);
    edit->setPlaceholderText(placeholder);
    return edit;
}

} // namespace

PreferencesDialog::PreferencesDialog(const Preferences &current, const QString &threshold,
                                     QWidget *parent)
    : QDialog(parent), m_threshold(threshold), m_client(new FdsnClient(this))
{
    setObjectName(QStringLiteral("Preferenze"));
    setWindowTitle(QStringLiteral("Preferenze"));
    const PreferenceTexts t = textsOf(current);

    m_provider = named(new QComboBox, "Fornitore");
    for (const Provider &provider : knownProviders())
        m_provider->addItem(provider.name, provider.address);
    m_provider->addItem(QStringLiteral("Altro servizio FDSN"));
    m_address = field("Indirizzo", t.service, QStringLiteral("https://…"));
    m_try = named(new QPushButton(QStringLiteral("Prova")), "Prova");
    m_tryResult = named(new QLabel, "EsitoProva");
    m_tryResult->setWordWrap(true);
    auto *addressRow = new QHBoxLayout;
    addressRow->addWidget(m_address, 1);
    addressRow->addWidget(m_try);

    m_homeName = named(new QComboBox, "CasaNome");
    m_homeName->setEditable(true);
    m_homeName->addItem(QString());
    for (const NamedPlace &place : provincialCapitals())
        m_homeName->addItem(place.name);
    m_homeName->setCurrentText(t.homeName);
    m_homeLatitude = field("CasaLat", t.homeLatitude, QStringLiteral("41.9028"));
    m_homeLongitude = field("CasaLon", t.homeLongitude, QStringLiteral("12.4964"));
    auto *homeRow = new QHBoxLayout;
    homeRow->addWidget(m_homeLatitude);
    homeRow->addWidget(m_homeLongitude);

    m_minMagnitude =
        field("AvvisoMagnitudo", t.minMagnitude, QStringLiteral("la soglia dell'elenco"));
    m_radius = field("AvvisoRaggioKm", t.radiusKm, QStringLiteral("nessuno"));
    m_quietFrom = field("SilenzioDa", t.quietFrom, QStringLiteral("23:00"));
    m_quietTo = field("SilenzioA", t.quietTo, QStringLiteral("07:00"));
    m_alwaysSound = field("SilenzioSoglia", t.alwaysSoundFrom, QStringLiteral("4.0"));
    auto *quietRow = new QHBoxLayout;
    quietRow->addWidget(new QLabel(QStringLiteral("dalle")));
    quietRow->addWidget(m_quietFrom);
    quietRow->addWidget(new QLabel(QStringLiteral("alle")));
    quietRow->addWidget(m_quietTo);

    m_startAtLogin = named(new QCheckBox(QStringLiteral("Avvia all'accesso")), "AvviaAccesso");
    m_startAtLogin->setChecked(current.startAtLogin);

    m_error = named(new QLabel, "Errore");
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #b00000"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // The toolkit names its buttons in English unless its translations are installed.
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));

    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Dati da:"), m_provider);
    form->addRow(QStringLiteral("Indirizzo:"), addressRow);
    form->addRow(QString(), m_tryResult);
    form->addRow(QStringLiteral("Casa:"), m_homeName);
    form->addRow(QStringLiteral("Latitudine, longitudine:"), homeRow);
    form->addRow(QStringLiteral("Avvisa da magnitudo:"), m_minMagnitude);
    form->addRow(QStringLiteral("o entro km da casa:"), m_radius);
    form->addRow(QStringLiteral("Silenzio:"), quietRow);
    form->addRow(QStringLiteral("Suona comunque da magnitudo:"), m_alwaysSound);
    form->addRow(QString(), m_startAtLogin);
    form->addRow(m_error);
    form->addRow(buttons);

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
        m_tryResult->setText(error);
        return;
    }
    m_tryResult->setText(QStringLiteral("Richiesta in corso..."));
    m_try->setEnabled(false);
    m_client->get(url);
}

void PreferencesDialog::onTried(const FdsnReply &reply)
{
    m_try->setEnabled(true);
    if (!reply.received) {
        m_tryResult->setText(reply.error);
    } else if (reply.status == 204) {
        m_tryResult->setText(QStringLiteral("Il servizio risponde: nessun evento"));
    } else if (reply.status != 200) {
        m_tryResult->setText(QStringLiteral("Il servizio risponde: %1").arg(reply.reason));
    } else {
        const QString &text = reply.body;
        if (!hasEventHeader(text)) {
            m_tryResult->setText(QStringLiteral("Il servizio risponde, ma non con eventi FDSN"));
            return;
        }
        const int count = parseReply(text, QString()).count;
        m_tryResult->setText(QStringLiteral("Il servizio risponde: %1 eventi").arg(count));
    }
}

PreferenceTexts PreferencesDialog::texts() const
{
    return {m_address->text(),       m_homeName->currentText(), m_homeLatitude->text(),
            m_homeLongitude->text(), m_minMagnitude->text(),    m_radius->text(),
            m_quietFrom->text(),     m_quietTo->text(),         m_alwaysSound->text()};
}

void PreferencesDialog::accept()
{
    auto taken = preferencesFromTexts(texts());
    if (const QString *why = std::get_if<QString>(&taken)) {
        m_error->setText(*why);
        return;
    }
    m_taken = std::get<Preferences>(taken);
    m_taken.startAtLogin = m_startAtLogin->isChecked();
    QDialog::accept();
}
