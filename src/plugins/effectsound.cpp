#include "plugins/effectsound.h"

#include <QSoundEffect>
#include <QUrl>

EffectSound::EffectSound() : m_effect(std::make_unique<QSoundEffect>()) {}

EffectSound::~EffectSound() = default;

void EffectSound::play(const QString &file)
{
    const QUrl source = QUrl::fromLocalFile(file);
    if (m_effect->source() != source)
        m_effect->setSource(source);
    m_effect->play();
}
