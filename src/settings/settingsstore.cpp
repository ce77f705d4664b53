#include "settings/settingsstore.h"

#include <QStringList>

namespace {
const QString kSection = QStringLiteral("Settaggio");
}

SettingsStore::SettingsStore()
    : m_settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tremoria"),
                 QStringLiteral("Tremoria"))
{
}

QString SettingsStore::storedName(const QString &key) const
{
    m_settings.beginGroup(kSection);
    const QStringList keys = m_settings.childKeys();
    m_settings.endGroup();
    for (const QString &stored : keys) {
        if (stored.compare(key, Qt::CaseInsensitive) == 0)
            return stored;
    }
    return {};
}

QString SettingsStore::read(const QString &key, const QString &fallback) const
{
    const QString stored = storedName(key);
    if (stored.isEmpty())
        return fallback;
    const QVariant value = m_settings.value(kSection + QLatin1Char('/') + stored);
    // An unquoted value with commas, as a hand-edited file may hold, comes back as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

void SettingsStore::write(const QString &key, const QString &value)
{
    const QString stored = storedName(key);
    if (!stored.isEmpty() && stored != key)
        m_settings.remove(kSection + QLatin1Char('/') + stored);
    m_settings.setValue(kSection + QLatin1Char('/') + key, value);
}

void SettingsStore::sync()
{
    m_settings.sync();
}
