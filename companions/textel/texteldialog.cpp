/*
 * Builds and runs the settings form: two line edits, a browse button and an error label laid out
 * in a form, with OK and Cancel. setSettings fills the fields. checkGateway runs on every edit of
 * the gateway address; while the address is unusable it shows the error label and disables OK.
 * settings() reads the fields back trimmed. Saving is left to the caller.
 */
#include "texteldialog.h"

#include "gatewaypost.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TextelDialog::TextelDialog(QWidget *parent)
    : QDialog(parent), m_gateway(new QLineEdit(this)), m_gatewayProblem(new QLabel(this)),
      m_outbox(new QLineEdit(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setWindowTitle(QStringLiteral("Textel - Impostazioni"));

    m_gateway->setObjectName(QStringLiteral("gateway"));
    m_gateway->setPlaceholderText(QStringLiteral("vuoto: nessun invio al gateway"));
    connect(m_gateway, &QLineEdit::textChanged, this, &TextelDialog::checkGateway);
    m_gatewayProblem->setObjectName(QStringLiteral("gatewayProblem"));
    m_gatewayProblem->setText(
        QStringLiteral("Serve un indirizzo http:// o https:// con il nome del server"));
    m_gatewayProblem->setStyleSheet(QStringLiteral("color: #b00000"));
    // The label stays hidden until checkGateway finds a problem; the first check runs in
    // setSettings.
    m_gatewayProblem->hide();

    m_outbox->setObjectName(QStringLiteral("outbox"));
    // The placeholder shows the default path that an empty field stands for, as outboxPath()
    // resolves it.
    m_outbox->setPlaceholderText(TextelSettings::defaultOutboxPath());
    auto *browse = new QPushButton(QStringLiteral("Sfoglia..."), this);
    browse->setObjectName(QStringLiteral("browse"));
    connect(browse, &QPushButton::clicked, this, &TextelDialog::browse);
    auto *outboxRow = new QHBoxLayout;
    outboxRow->addWidget(m_outbox, 1);
    outboxRow->addWidget(browse);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Indirizzo del gateway:"), m_gateway);
    form->addRow(QString(), m_gatewayProblem);
    form->addRow(QStringLiteral("File dei messaggi inviati:"), outboxRow);

    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_buttons);
    // The width is fixed at 520 and the height comes from the layout's size hint, so the rows are
    // not stretched.
    resize(520, sizeHint().height());
}

void TextelDialog::setSettings(const TextelSettings &settings)
{
    m_gateway->setText(settings.gateway);
    m_outbox->setText(settings.outbox);
    // setText already triggers checkGateway through textChanged when the text changes; this
    // explicit call also covers an unchanged text, such as empty settings in a new dialog.
    checkGateway();
}

TextelSettings TextelDialog::settings() const
{
    TextelSettings settings;
    // Trimmed here as in TextelSettings::read, so the values saved and the values loaded back
    // match.
    settings.gateway = m_gateway->text().trimmed();
    settings.outbox = m_outbox->text().trimmed();
    return settings;
}

void TextelDialog::checkGateway()
{
    QString error;
    const QString address = m_gateway->text().trimmed();
    // An empty address is allowed and means no gateway. gatewayUrl returns an empty QUrl on
    // failure; its error text is not used because the label has a fixed text.
    const bool acceptable = address.isEmpty() || !gatewayUrl(address, &error).isEmpty();
    m_gatewayProblem->setVisible(!acceptable);
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(acceptable);
}

void TextelDialog::browse()
{
    const QString current = m_outbox->text().trimmed();
    // The file dialog opens at the current outbox, or at the default path when the field is empty.
    const QString start = current.isEmpty() ? TextelSettings::defaultOutboxPath() : current;
    const QString file =
        QFileDialog::getSaveFileName(this, QStringLiteral("File dei messaggi inviati"), start,
                                     QStringLiteral("File di testo (*.txt);;Tutti i file (*)"),
                                     nullptr, QFileDialog::DontConfirmOverwrite);
    if (!file.isEmpty())
        m_outbox->setText(QDir::toNativeSeparators(file));
}
