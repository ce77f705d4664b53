#include "plugins/pluginloader.h"

#include "common/ownership.h"
#include "plugins/browserengine.h"
#include "plugins/pluginslog.h"
#include "plugins/soundengine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QOpenGLContext>
#include <QPluginLoader>

// Qt's setter of the context all GL contexts share with: exported by QtGui, declared only in its
// private headers.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

// The root object of the plugin `fileName` in the plugin folder, or null with the reason in
// `error`; `what` names the plugin in that reason. Only a file that neither it nor a folder
// above it is a stranger's or writable by strangers is loaded. Qt never unloads a plugin, and a
// second loader of the same file would hand back the same instance: each file is loaded once. A
// file that failed is not remembered, so that one installed meanwhile is found at the next need.
QObject *loadPlugin(const QString &fileName, const QString &what, QString *error)
{
    static QHash<QString, QObject *> loaded;
    const QString path = QDir(pluginFolder()).filePath(fileName);
    if (QObject *root = loaded.value(path))
        return root;

    // Loading runs the plugin's code before anything can be asked of it: a file that a stranger
    // could have put or changed is never loaded.
    if (QFileInfo::exists(path)) {
        const QString problem =
            Ownership::strangerCanChange(path, Ownership::StickyFolders::Protect);
        if (!problem.isEmpty()) {
            qCWarning(lcPlugins) << "refused to load" << path << problem;
            if (error) {
                *error = QStringLiteral("%1 %2 non caricato: %3")
                             .arg(what, QDir::toNativeSeparators(path), problem);
            }
            return nullptr;
        }
    }

    QElapsedTimer clock;
    clock.start();
    QPluginLoader loader(path);
    QObject *root = loader.instance();
    if (!root) {
        qCWarning(lcPlugins) << "cannot load" << path << loader.errorString();
        if (error) {
            *error = QFileInfo::exists(path)
                         ? QStringLiteral("%1 %2 non caricabile: %3")
                               .arg(what, QDir::toNativeSeparators(path), loader.errorString())
                         : QStringLiteral("%1 non trovato (%2)")
                               .arg(what, QDir::toNativeSeparators(path));
        }
        return nullptr;
    }
    qCDebug(lcPlugins) << "loaded" << path << "in" << clock.elapsed() << "ms";
    loaded.insert(path, root);
    return root;
}

// The browser engine draws with GL contexts that share with one global context, which it looks
// for when it starts. Qt makes that context with the application when Qt::AA_ShareOpenGLContexts
// is set before it, loading the GL driver (tens of MB) into every start; made here, it comes with
// the first map or on-line voice, before the engine is loaded.
void shareGlContexts()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto *share = new QOpenGLContext(QCoreApplication::instance());
    share->create();
    qt_gl_set_global_share_context(share);
}

template <typename Interface>
Interface *loadInterface(const QString &fileName, const QString &what, QString *error)
{
    QObject *root = loadPlugin(fileName, what, error);
    if (!root)
        return nullptr;
    auto *found = qobject_cast<Interface *>(root);
    if (!found && error)
        *error = QStringLiteral("%1 non valido (%2)").arg(what, fileName);
    return found;
}

} // namespace

QString pluginFolder()
{
    const QString set = qEnvironmentVariable("TREMORIA_PLUGINS");
    return set.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/plugins")
                         : set;
}

BrowserEngine *loadBrowserEngine(QString *error)
{
    shareGlContexts();
    return loadInterface<BrowserEngine>(QStringLiteral(TREMORIA_BROWSER_PLUGIN),
                                        QStringLiteral("motore del browser"), error);
}

SoundEngine *loadSoundEngine(QString *error)
{
    return loadInterface<SoundEngine>(QStringLiteral(TREMORIA_SOUND_PLUGIN),
                                      QStringLiteral("lettore audio"), error);
}
