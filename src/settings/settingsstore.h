#pragma once

#include <QSettings>
#include <QString>

/// The per-user settings of the monitor: named text values of the section "Settaggio" in
/// $XDG_CONFIG_HOME/Tremoria/Tremoria.ini.
///
/// Key names are matched without regard to letter case, so "Attsms" reads what was written
/// as "AttSms"; a write replaces a stored key of any case, leaving one value per name.
class SettingsStore
{
public:
    SettingsStore();

    /// The stored text of `key`, or `fallback` when the key is absent.
    QString read(const QString &key, const QString &fallback) const;

    /// Stores `value` under `key`, replacing the key in whatever case it was stored.
    void write(const QString &key, const QString &value);

    /// Writes pending changes to disk.
    void sync();

    /// Whether the last sync reached the file.
    QSettings::Status status() const { return m_settings.status(); }

    /// The file the values live in.
    QString fileName() const { return m_settings.fileName(); }

private:
    QString storedName(const QString &key) const;

    mutable QSettings m_settings;
};
