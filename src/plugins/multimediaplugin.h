#pragma once

#include "plugins/soundengine.h"

#include <QObject>

/// The sound plugin's entry point: makes the sounds of Qt Multimedia. It is the only part of the
/// program that links Qt Multimedia.
class MultimediaPlugin : public QObject, public SoundEngine
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SoundEngine_iid)
    Q_INTERFACES(SoundEngine)
public:
    std::unique_ptr<Sound> createSound() override;
};
