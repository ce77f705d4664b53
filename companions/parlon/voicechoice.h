#pragma once

#include <QList>
#include <QString>

/// A voice the settings dialog offers.
struct VoiceChoice
{
    /// What espeak-ng is given: "it" or "it+<variant>".
    QString name;
    /// What the dialog shows.
    QString label;
};

using VoiceChoices = QList<VoiceChoice>;
