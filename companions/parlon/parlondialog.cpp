/*
 * Shows SpeechSettings in four editors and reads them back. The combo box keeps two things per
 * voice: the shown label as item text and the espeak-ng voice name as item data. setSettings() and
 * settings() match voices by that data, so a voice goes in and comes out by name whatever its
 * label says. The constructor ends by showing default settings, so the editors hold valid values
 * before any setSettings() call.
 */
#include "parlondialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

ParlonDialog::ParlonDialog(const QString &program, const VoiceChoices &voices, QWidget *parent)
    : QDialog(parent), m_voice(new QComboBox(this)), m_rate(new QSpinBox(this)),
      m_volume(new QSpinBox(this)), m_wavFile(new QLineEdit(this))
{
    // For example "<program> - Impostazioni".
    setWindowTitle(QStringLiteral("%1 - Impostazioni").arg(program));

    m_voice->setObjectName(QStringLiteral("voice"));
    // The voice name goes in as item data, which findData() in setSettings() and currentData() in
    // settings() rely on.
    for (const VoiceChoice &voice : voices)
        m_voice->addItem(voice.label, voice.name);

    m_rate->setObjectName(QStringLiteral("rate"));
    // QSpinBox clamps setValue() to this range, so out-of-range settings appear at the nearest
    // bound.
    m_rate->setRange(SpeechSettings::kMinRate, SpeechSettings::kMaxRate);
    m_rate->setSingleStep(10);

    m_volume->setObjectName(QStringLiteral("volume"));
    m_volume->setRange(0, SpeechSettings::kMaxVolume);
    m_volume->setSingleStep(10);

    m_wavFile->setObjectName(QStringLiteral("wavFile"));
    // Shown while the field is empty. settings() trims the text, so a blank field means speech
    // through the speakers.
    m_wavFile->setPlaceholderText(QStringLiteral("vuoto: la voce esce dagli altoparlanti"));
    auto *browse = new QPushButton(QStringLiteral("Sfoglia..."), this);
    browse->setObjectName(QStringLiteral("browse"));
    connect(browse, &QPushButton::clicked, this, &ParlonDialog::browse);
    auto *fileRow = new QHBoxLayout;
    // Stretch 1 lets the path field take the width the button does not need.
    fileRow->addWidget(m_wavFile, 1);
    fileRow->addWidget(browse);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Voce:"), m_voice);
    form->addRow(QStringLiteral("Velocità (parole al minuto):"), m_rate);
    form->addRow(QStringLiteral("Volume (100 = normale):"), m_volume);
    form->addRow(QStringLiteral("File WAV di uscita:"), fileRow);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // The default voice is not among `voices` when the list is empty, so this adds it. That keeps
    // the combo box from ever being empty, and currentData() always names a voice.
    setSettings(SpeechSettings());
}

void ParlonDialog::setSettings(const SpeechSettings &settings)
{
    // A voice missing from the list, for example a variant no longer installed, is added with its
    // name as both label and data, so settings() returns it unchanged. A later call with the same
    // voice finds that item instead of adding it again.
    int index = m_voice->findData(settings.voice);
    if (index < 0) {
        m_voice->addItem(settings.voice, settings.voice);
        index = m_voice->count() - 1;
    }
    m_voice->setCurrentIndex(index);
    m_rate->setValue(settings.rate);
    m_volume->setValue(settings.volume);
    m_wavFile->setText(settings.wavFile);
}

SpeechSettings ParlonDialog::settings() const
{
    SpeechSettings settings;
    settings.voice = m_voice->currentData().toString();
    settings.rate = m_rate->value();
    settings.volume = m_volume->value();
    // A path of only spaces becomes empty, which means the sound card.
    settings.wavFile = m_wavFile->text().trimmed();
    return settings;
}

void ParlonDialog::browse()
{
    const QString current = m_wavFile->text().trimmed();
    // With an empty field the file dialog opens in the home folder.
    const QString start = current.isEmpty() ? QDir::homePath() : current;
    // No overwrite question is asked when an existing file is picked.
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("File WAV di uscita"),
                                                      start, QStringLiteral("File WAV (*.wav)"),
                                                      nullptr, QFileDialog::DontConfirmOverwrite);
    // A cancelled dialog returns an empty string and leaves the field as it was.
    if (!file.isEmpty())
        m_wavFile->setText(QDir::toNativeSeparators(file));
}
