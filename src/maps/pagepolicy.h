#pragma once

#include <QString>

/// The source a content policy names for the server of `address`: "scheme://host" with its
/// port when it has one; a tile server's subdomain placeholder ("{s}.tile.example.org") as
/// "*.tile.example.org". Empty when `address` is not an http or https address with a host.
QString policySource(const QString &address);

/// The content policy of the map of all events: its own scripts, styles and images, the
/// images of the tile server at `tileAddress` (none when empty), and nothing else.
QString eventMapPolicy(const QString &tileAddress);

/// The content policy of a map page made from the template `templateText`: the template's own
/// inline scripts (by their hash: a script an event value changed or added does not run), its
/// styles, and the servers whose addresses the template names (and their sibling hosts, where a
/// map's server may send the page on). Nothing else: no local file, no other server.
QString mapPagePolicy(const QString &templateText);

/// `html` with `policy` as its first element: right after the head's start tag, or after the
/// document type when there is no head tag, or at the very start.
QString withPolicy(const QString &html, const QString &policy);
