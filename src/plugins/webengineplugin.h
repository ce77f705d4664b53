#pragma once

#include "plugins/browserengine.h"

#include <QObject>

/// The plugin's entry point: makes the pages of Qt WebEngine. It is the only part of the
/// program that links the engine.
class WebEnginePlugin : public QObject, public BrowserEngine
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID BrowserEngine_iid)
    Q_INTERFACES(BrowserEngine)
public:
    /// Registers the program's own scheme while the engine has not yet started.
    WebEnginePlugin();

    std::unique_ptr<BrowserPage> createView(QWidget *parent, Permissions permissions) override;
    std::unique_ptr<BrowserPage> createHiddenPage(Permissions permissions,
                                                  const QUrl &site) override;
};
