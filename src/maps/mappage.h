#pragma once

#include "maps/eventvalues.h"

#include <QString>
#include <QStringList>

/// The map page from the lines of the template: each line followed by CR LF, then "|str1|"
/// to "|str5|" replaced everywhere by place, magnitude, depth, latitude and longitude, each
/// escaped for HTML (a template puts them in text or in quoted attribute values).
QString mapPage(const QStringList &templateLines, const EventValues &event);

/// Splits a template file's text into its lines (LF or CR LF); a final line end adds no line.
QStringList templateLines(const QString &text);
