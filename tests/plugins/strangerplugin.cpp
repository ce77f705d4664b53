// A plugin whose code, run the moment it is loaded, leaves a mark: the file named by
// $TREMORIA_PLUGIN_MARK. It offers none of the program's interfaces.
#include <QObject>
#include <QtPlugin>

#include <cstdio>
#include <cstdlib>

namespace {

struct LoadMark
{
    LoadMark()
    {
        if (const char *path = std::getenv("TREMORIA_PLUGIN_MARK")) {
            if (FILE *mark = std::fopen(path, "w"))
                std::fclose(mark);
        }
    }
} loadMark;

} // namespace

class StrangerPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.example.NotTremoria/1.0")
};

#include "strangerplugin.moc"
