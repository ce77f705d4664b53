#pragma once

#include "speechsettings.h"
#include "voicechoice.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QSpinBox;

/// The settings dialog of a speaking program ("Configura"): voice, rate, volume and the
/// optional WAV file. The caller saves settings() when the dialog is accepted.
class ParlonDialog : public QDialog
{
    Q_OBJECT
public:
    /// `program` names the dialog; `voices` fill the voice list.
    ParlonDialog(const QString &program, const VoiceChoices &voices, QWidget *parent = nullptr);

    /// Shows `settings`; a voice not in the list is added to it.
    void setSettings(const SpeechSettings &settings);
    SpeechSettings settings() const;

private:
    void browse();

    QComboBox *m_voice;
    QSpinBox *m_rate;
    QSpinBox *m_volume;
    QLineEdit *m_wavFile;
};
