#pragma once

#include <QString>

class QSettings;

/// Where Textel delivers: read from and written to $XDG_CONFIG_HOME/Tremoria/Textel.ini, keys
/// gateway and outbox.
struct TextelSettings
{
    /// Address that receives every message as an HTTP POST; empty: none.
    QString gateway;
    /// The outbox file; empty: defaultOutboxPath().
    QString outbox;

    /// $XDG_DATA_HOME/Tremoria/Textel/outbox.txt
    static QString defaultOutboxPath();
    /// The outbox file in use.
    QString outboxPath() const { return outbox.isEmpty() ? defaultOutboxPath() : outbox; }

    static TextelSettings read(const QSettings &settings);
    void write(QSettings &settings) const;

    /// The settings in the user's configuration folder.
    static TextelSettings load();
    /// Writes them there; false when the file could not be written.
    bool save() const;

    bool operator==(const TextelSettings &other) const
    {
        return gateway == other.gateway && outbox == other.outbox;
    }
};
