#include "app/settingsbinder.h"

#include "alerts/alertdispatcher.h"
#include "app/mainwindowgeometry.h"
#include "feed/fdsnclient.h"
#include "feed/refreshcycle.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QUrl>

SettingsBinder::SettingsBinder(const StripControls &strip, const MenuControls &menus,
                               RefreshCycle *cycle, AlertDispatcher *alerts,
                               MainWindowGeometry *geometry)
    : m_strip(strip), m_menus(menus), m_cycle(cycle), m_alerts(alerts), m_geometry(geometry)
{
}

void SettingsBinder::apply(const SettingsRead &read) const
{
    const MonitorSettings &v = read.values;
    m_cycle->setService(v.fdsnService);
    m_alerts->setSpeechSite(QUrl(v.speechService));
    m_cycle->client()->setMaxReplyBytes(qint64(v.maxReplyMegabytes * 1024 * 1024));
    m_geometry->takeWindowAsBuilt();
    for (int key = 0; key < read.keysRead; ++key)
        applyKey(static_cast<SettingKey>(key), v);
    if (read.hasRead(SettingKey::Y) && !v.placeStored)
        m_geometry->forgetPlace();
}

void SettingsBinder::applyKey(SettingKey key, const MonitorSettings &v) const
{
    // No default: a key added to SettingKey without its control here is a compiler warning.
    switch (key) {
    case SettingKey::Singolo:
        m_strip.single->setCheckState(v.single);
        return;
    case SettingKey::Auto:
        m_strip.autoDisplay->setCheckState(v.autoDisplay);
        return;
    case SettingKey::Soglia:
        m_strip.threshold->setText(v.threshold);
        return;
    case SettingKey::Cdow:
        m_cycle->setRefreshInterval(v.refreshInterval);
        showChoice(m_strip.intervalChoices, v.refreshInterval);
        return;
    case SettingKey::AttVoc5:
        m_menus.sapi5->setChecked(v.sapi5);
        return;
    case SettingKey::AttVoc4:
        m_menus.sapi4->setChecked(v.sapi4);
        return;
    case SettingKey::AttSms:
        m_menus.messagesOn->setChecked(v.messages);
        return;
    case SettingKey::Altezza:
        m_geometry->setOuterHeight(v.height);
        return;
    case SettingKey::Larghezza:
        // The layout holds the outer width: a stored width would not last.
        return;
    case SettingKey::X:
        m_geometry->setTop(v.top);
        return;
    case SettingKey::Y:
        m_geometry->setLeft(v.left);
        return;
    case SettingKey::Google:
        m_menus.onlineVoice->setChecked(v.onlineVoice);
        return;
    case SettingKey::Gt:
        m_menus.mapMenu->setTitle(v.mapProgram);
        return;
    }
}

MonitorSettings SettingsBinder::collect(MonitorSettings kept) const
{
    kept.single = m_strip.single->checkState();
    kept.autoDisplay = m_strip.autoDisplay->checkState();
    kept.threshold = m_strip.threshold->text();
    kept.refreshInterval = m_cycle->refreshInterval();
    kept.sapi5 = m_menus.sapi5->isChecked();
    kept.sapi4 = m_menus.sapi4->isChecked();
    kept.messages = m_menus.messagesOn->isChecked();
    kept.onlineVoice = m_menus.onlineVoice->isChecked();
    kept.mapProgram = m_menus.mapMenu->title();
    kept.fdsnService = m_cycle->service();
    return kept;
}
