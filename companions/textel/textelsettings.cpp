/*
 * Keeps the two settings in a per-user INI file. load and save open that file by organization and
 * application name and hand it to read and write. Values are trimmed on read, and a missing key
 * reads as an empty string.
 */
#include "textelsettings.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

const QString kGatewayKey = QStringLiteral("gateway");
const QString kOutboxKey = QStringLiteral("outbox");

} // namespace

QString TextelSettings::defaultOutboxPath()
{
    // GenericDataLocation can list several folders; writableLocation returns the one the user can
    // write to.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Tremoria/Textel/outbox.txt");
}

TextelSettings TextelSettings::read(const QSettings &settings)
{
    TextelSettings textel;
    textel.gateway = settings.value(kGatewayKey).toString().trimmed();
    textel.outbox = settings.value(kOutboxKey).toString().trimmed();
    return textel;
}

void TextelSettings::write(QSettings &settings) const
{
    settings.setValue(kGatewayKey, gateway);
    settings.setValue(kOutboxKey, outbox);
}

TextelSettings TextelSettings::load()
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tremoria"),
                             QStringLiteral("Textel"));
    return read(settings);
}

bool TextelSettings::save() const
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tremoria"),
                       QStringLiteral("Textel"));
    write(settings);
    // sync() writes the file now so that status() reports that write; otherwise an error could
    // surface only when settings is destroyed, after the return.
    settings.sync();
    return settings.status() == QSettings::NoError;
}
