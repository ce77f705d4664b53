/*
 * Makes each requested Sound as a new EffectSound that the caller owns.
 */
#include "plugins/multimediaplugin.h"

#include "plugins/effectsound.h"

std::unique_ptr<Sound> MultimediaPlugin::createSound()
{
    return std::make_unique<EffectSound>();
}
