#include "invocation.h"
#include "parlondialog.h"
#include "speechengine.h"
#include "speechsettings.h"
#include "wavfile.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLockFile>
#include <QStandardPaths>

#include <cstdio>

namespace {

const QString kProgram = QStringLiteral(PARLON_NAME);

void report(const QString &message)
{
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(kProgram), qUtf8Printable(message));
}

int configure(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const SpeechEngine engine(SpeechEngine::Output::Samples);
    ParlonDialog dialog(kProgram, engine.italianVoices());
    dialog.setSettings(SpeechSettings::load(kProgram));
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    if (!dialog.settings().save(kProgram)) {
        report(QStringLiteral("the settings could not be saved"));
        return 1;
    }
    return 0;
}

// Speaks through the sound card, or into the WAV file when one is set. One voice at a time:
// an announcement started while another is being spoken waits for it to end, so that two
// events in a row are heard one after the other, not over each other.
int speak(int argc, char *argv[], const QString &text)
{
    QCoreApplication app(argc, argv);
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QLockFile oneVoice(runtime + QStringLiteral("/Parlon-voice.lock"));
    oneVoice.setStaleLockTime(0); // a long sentence is no stale lock; a dead speaker's is
    if (!runtime.isEmpty() && !oneVoice.lock())
        report(QStringLiteral("speaking without waiting for the voice before"));
    const SpeechSettings settings = SpeechSettings::load(kProgram);
    const bool toFile = !settings.wavFile.isEmpty();
    SpeechEngine engine(toFile ? SpeechEngine::Output::Samples : SpeechEngine::Output::SoundCard);
    if (!engine.isReady()) {
        report(engine.error());
        return 1;
    }
    if (!engine.configure(settings))
        report(QStringLiteral("voice \"%1\" not found, speaking with \"%2\"")
                   .arg(settings.voice, SpeechSettings::defaultVoice()));

    QString error;
    if (!toFile) {
        if (engine.speak(text, &error))
            return 0;
        report(error);
        return 1;
    }
    QVector<qint16> samples;
    if (engine.synthesize(text, &samples, &error) &&
        writeWavFile(settings.wavFile, samples, engine.sampleRate(), &error))
        return 0;
    report(error);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    const Invocation invocation = parseInvocation(programArguments(argc, argv));
    QCoreApplication::setOrganizationName(QStringLiteral("Tremoria"));
    QCoreApplication::setApplicationName(kProgram);

    // Qt sees the program name only: the work text is never taken for a Qt option.
    int qtArgc = 1;
    return invocation.configure ? configure(qtArgc, argv) : speak(qtArgc, argv, invocation.text);
}
