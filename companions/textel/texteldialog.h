#pragma once

#include "textelsettings.h"

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

/// The settings dialog of Textel ("Configura"): gateway address and outbox file. OK stays off
/// while the gateway address is neither empty nor an http or https address. The caller saves
/// settings() when the dialog is accepted.
class TextelDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TextelDialog(QWidget *parent = nullptr);

    void setSettings(const TextelSettings &settings);
    TextelSettings settings() const;

private:
    void browse();
    void checkGateway();

    QLineEdit *m_gateway;
    QLabel *m_gatewayProblem;
    QLineEdit *m_outbox;
    QDialogButtonBox *m_buttons;
};
