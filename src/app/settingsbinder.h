#pragma once

#include "app/windowcontrols.h"
#include "settings/monitorsettings.h"

class AlertDispatcher;
class MainWindowGeometry;
class RefreshCycle;

/// The settings and the parts of the window that hold them: each key of SettingKey has its
/// control (a check box, the threshold, a menu entry, the window's size and place), the other
/// settings their collaborator (the refresh cycle's service, the alerts' speech site).
class SettingsBinder
{
public:
    SettingsBinder(const StripControls &strip, const MenuControls &menus, RefreshCycle *cycle,
                   AlertDispatcher *alerts, MainWindowGeometry *geometry);

    /// Puts what `read` holds into the window: the keys in their order up to the first one
    /// that could not be read (the ones after it keep what the window was built with), the
    /// other settings always.
    void apply(const SettingsRead &read) const;

    /// The settings as the window holds them now; those no control holds are taken from `kept`.
    MonitorSettings collect(MonitorSettings kept) const;

private:
    void applyKey(SettingKey key, const MonitorSettings &values) const;

    const StripControls &m_strip;
    const MenuControls &m_menus;
    RefreshCycle *m_cycle;
    AlertDispatcher *m_alerts;
    MainWindowGeometry *m_geometry;
};
