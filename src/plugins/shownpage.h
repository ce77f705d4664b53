#pragma once

#include "plugins/webpage.h"

#include <QPointer>
#include <QUrl>

class LockedPage;
class OwnScheme;

/// A WebPage shown in a view, whose page can be one of the program's own (showFiles): its
/// files are served by the profile's OwnScheme while it lives.
class ShownPage : public WebPage
{
    Q_OBJECT
public:
    /// Takes `page`, shown in `view`.
    ShownPage(LockedPage *page, QWebEngineView *view);
    ~ShownPage() override;

    void showFiles(const Files &files, const QString &entry) override;

private:
    QPointer<LockedPage> m_lockedPage;
    QPointer<OwnScheme> m_scheme;
    QUrl m_origin; // of the files served, while they are
};
