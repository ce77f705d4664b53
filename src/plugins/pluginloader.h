#pragma once

#include <QString>

class BrowserEngine;
class SoundEngine;

/// The folder the plugins are looked for in: $TREMORIA_PLUGINS when set, otherwise "plugins"
/// beside the program (in the build tree as after install).
QString pluginFolder();

/// The browser engine, its plugin loaded the first time it is asked for and kept for the rest of
/// the run. Null when the plugin cannot be loaded, with the reason, in Italian, in `error`; a
/// later call tries again.
BrowserEngine *loadBrowserEngine(QString *error = nullptr);

/// The sound engine, loaded as the browser engine is.
SoundEngine *loadSoundEngine(QString *error = nullptr);
