/*
 * Plays sound files through one QSoundEffect owned by each EffectSound. A failure is reported
 * either at once by play or later through the failure handler, once the asynchronous load of a new
 * file has failed.
 */
#include "plugins/effectsound.h"

#include <QAudioDevice>
#include <QDir>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace {

QString unplayable(const QUrl &source)
{
    return QStringLiteral("file %1 non riproducibile")
        .arg(QDir::toNativeSeparators(source.toLocalFile()));
}

} // namespace

EffectSound::EffectSound() : m_effect(std::make_unique<QSoundEffect>())
{
    // The file is loaded after setSource() has returned: a file that cannot be loaded is known
    // only then.
    QObject::connect(m_effect.get(), &QSoundEffect::statusChanged, m_effect.get(), [this] {
        if (m_effect->status() == QSoundEffect::Error)
            reportFailure(unplayable(m_effect->source()));
    });
}

EffectSound::~EffectSound() = default;

bool EffectSound::play(const QString &file, QString *error)
{
    // Checked on every call, so an output that appears later is used.
    if (QMediaDevices::audioOutputs().isEmpty()) {
        *error = QStringLiteral("nessun dispositivo audio");
        return false;
    }
    const QUrl source = QUrl::fromLocalFile(file);
    // Only a different file is set and loaded. The same file is replayed, unless its earlier load
    // failed; that failure is then returned at once.
    if (m_effect->source() != source) {
        m_effect->setSource(source);
    } else if (m_effect->status() == QSoundEffect::Error) {
        *error = unplayable(source);
        return false;
    }
    m_effect->play();
    return true;
}
