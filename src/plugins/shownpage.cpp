#include "plugins/shownpage.h"

#include "plugins/lockedpage.h"
#include "plugins/ownscheme.h"

#include <QWebEngineProfile>

ShownPage::ShownPage(LockedPage *page, QWebEngineView *view)
    : WebPage(page, view), m_lockedPage(page), m_scheme(OwnScheme::of(page->profile()))
{
}

ShownPage::~ShownPage()
{
    if (m_scheme && !m_origin.isEmpty())
        m_scheme->remove(m_origin);
}

void ShownPage::showFiles(const Files &files, const QString &entry)
{
    if (!m_lockedPage || !m_scheme)
        return;
    // Each showing gets an origin of its own: nothing of an earlier one stays reachable.
    if (!m_origin.isEmpty())
        m_scheme->remove(m_origin);
    m_origin = m_scheme->add(files);
    m_lockedPage->setHome(m_origin);
    QUrl address = m_origin;
    address.setPath(QLatin1Char('/') + entry);
    load(address);
}
