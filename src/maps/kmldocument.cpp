#include "maps/kmldocument.h"

#include "maps/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kCircle = QStringLiteral("circle.png");
const QString kRedStars = QStringLiteral("red-stars.png");
// The icon names as they stand in an address, between "img/" and ".png".
const QString kCircleName = QStringLiteral("circle");
const QString kRedStarsName = QStringLiteral("red-stars");
const QLatin1String kHref("<href>");
const QLatin1String kIconFolder("img/");

// The characters XML 1.0 allows: tab, line feed, carriage return, and the rest of Unicode but
// the other control characters, the surrogates and U+FFFE, U+FFFF.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// `value` without the characters no XML file may hold, however it is escaped.
QString xmlChars(const QString &value)
{
    QString kept;
    kept.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
            kept += c;
            kept += value.at(++i);
        } else if (!c.isSurrogate() && isXmlChar(c.unicode())) {
            kept += c;
        }
    }
    return kept;
}

// XML text and attribute values.
QString xml(const QString &value)
{
    QString escaped = xmlChars(value).toHtmlEscaped(); // & < > "
    escaped.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    return escaped;
}

// HTML inside the CDATA section: with ">" escaped, "]]>" cannot appear.
QString html(const QString &value)
{
    QString escaped = xmlChars(value).toHtmlEscaped();
    escaped.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    return escaped;
}

QString line(int indent, const QString &text)
{
    return QString(indent, QLatin1Char(' ')) + text + kCrLf;
}

} // namespace

QString placemarkBlock(const EventValues &event, const QString &filterText)
{
    const QString id = event.placemarkId();
    QString name = event.place + QStringLiteral(", ");
    if (!filterText.isEmpty())
        name.remove(filterText);

    QString block;
    block += line(2, QStringLiteral("<Placemark id=\"%1\">").arg(xml(id)));
    block += line(3, QStringLiteral("<name>%1%2, %3km</name>")
                         .arg(xml(name), xml(event.magnitude), xml(event.depth)));
    block += line(4, QStringLiteral("<description>"));
    block += line(5, QStringLiteral("<![CDATA["));
    block += line(6, QStringLiteral("<table width=\"%1\" border=\"0\" cellspacing=\"0\" "
                                    "cellpadding=\"0\">")
                         .arg(id.size() * 10));
    block += line(
        7, QStringLiteral("<tr><td><font color='brown'><b>Dati Evento Sismico:</b></font></td>"));
    block += line(7, QStringLiteral("<td>&nbsp;</td></tr>"));
    block += line(
        7, QStringLiteral("<tr><td>Località</td><td nowrap>%1</td></tr>").arg(html(event.place)));
    block +=
        line(7, QStringLiteral("<tr><td>Data</td><td nowrap>%1<td></tr>").arg(html(event.date)));
    block += line(
        7,
        QStringLiteral("<tr><td>Magnitudo</td><td nowrap>%1<td></tr>").arg(html(event.magnitude)));
    block +=
        line(7, QStringLiteral("<tr><td>Profondità</td><td>%1km</td></tr>").arg(html(event.depth)));
    block += line(
        7, QStringLiteral("<tr><td>Latitudine</td><td>%1</td></tr>").arg(html(event.latitude)));
    block += line(
        7, QStringLiteral("<tr><td>Longitudine</td><td>%1</td></tr>").arg(html(event.longitude)));
    block += line(7, QStringLiteral("<tr><td>&nbsp;</td><td>&nbsp;</td></tr>"));
    block += line(7, QStringLiteral("<tr><td nowrap>Programma di&nbsp;</td><td>Dalbren</td></tr>"));
    block += line(7, QStringLiteral("</table>"));
    block += line(5, QStringLiteral("]]>"));
    block += line(4, QStringLiteral("</description>"));
    block += line(5, QStringLiteral("<Style>"));
    block += line(8, QStringLiteral("<IconStyle>"));
    block += line(14, QStringLiteral("<Icon>"));
    block += line(14, QStringLiteral("<href>img/%1</href>").arg(kCircle));
    block += line(14, QStringLiteral("</Icon>"));
    block += line(9, QStringLiteral("</IconStyle>"));
    block += line(4, QStringLiteral("</Style>"));
    block += line(5, QStringLiteral("<Point>"));
    block += line(5, QStringLiteral("<coordinates>%1,%2</coordinates>")
                         .arg(xml(event.longitude), xml(event.latitude)));
    block += line(5, QStringLiteral("</Point>"));
    block += line(2, QStringLiteral("</Placemark>"));
    block += kCrLf;
    return block;
}

QString kmlDocument(const QString &placemarks)
{
    // The placemarks of a group run to megabytes: they are copied once, into a document made
    // to measure.
    const QString head =
        line(0, QStringLiteral("<kml xmlns=\"http://earth.google.com/kml/2.0\">")) +
        line(1, QStringLiteral("<Document>"));
    const QString tail = line(1, QStringLiteral("</Document>")) + QStringLiteral("</kml>") + kCrLf;
    QString document;
    document.reserve(head.size() + placemarks.size() + tail.size());
    document += head;
    document += placemarks;
    document += tail;
    return document;
}

namespace {

// The id as it stands in its block's first line, quotes included, so that one id that
// begins another ("...-ML 2.3" and "...-ML 2.35") is not taken for it.
QString idAttribute(const EventValues &event)
{
    return QStringLiteral("id=\"%1\"").arg(xml(event.placemarkId()));
}

} // namespace

bool PlacemarkView::contains(const EventValues &event) const
{
    return m_placemarks.contains(idAttribute(event));
}

void PlacemarkView::clear()
{
    m_placemarks.clear();
    m_indexed = true;
    m_blockAt.clear();
    m_circleAt = -1;
}

void PlacemarkView::setPlacemarks(const QString &placemarks)
{
    m_placemarks = placemarks;
    m_indexed = placemarks.isEmpty();
    m_blockAt.clear();
    m_circleAt = -1;
}

void PlacemarkView::show(const EventValues &event, const QString &filterText)
{
    const QString id = idAttribute(event);
    qsizetype at = -1;
    if (m_indexed) {
        // Only the icon last given the circle has it: it turns red in place, and the blocks
        // after it move by the 3 characters "red-stars" is longer. Only the block shown is
        // searched, so a display costs the same however many events the view already shows.
        if (m_circleAt >= 0) {
            m_placemarks.replace(m_circleAt, kCircleName.size(), kRedStarsName);
            for (qsizetype &start : m_blockAt) {
                if (start > m_circleAt)
                    start += kRedStarsName.size() - kCircleName.size();
            }
        }
        at = m_blockAt.value(id, -1);
    } else {
        // Every icon turns red first and the block is looked for afterwards: each replacement
        // makes the text 3 characters longer, so a position taken before it would point into
        // an earlier block. Only icon addresses change: a place may be called "circle.png".
        m_placemarks.replace(QStringLiteral("<href>img/%1</href>").arg(kCircle),
                             QStringLiteral("<href>img/%1</href>").arg(kRedStars));
        at = m_placemarks.indexOf(id);
    }
    if (at < 0) {
        at = m_placemarks.size();
        m_placemarks += placemarkBlock(event, filterText);
        if (m_indexed) {
            m_blockAt.insert(id, at);
            m_circleAt = m_placemarks.indexOf(kIconFolder, m_placemarks.indexOf(kHref, at)) +
                         kIconFolder.size();
        }
        return;
    }
    // The known block gets the circle back: its own icon address is the first one after
    // its id. Values are escaped, so no text of an event can hold "<href>".
    const qsizetype href = m_placemarks.indexOf(kHref, at);
    const qsizetype name = m_placemarks.indexOf(kIconFolder, href) + kIconFolder.size();
    const qsizetype end = m_placemarks.indexOf(QLatin1String(".png"), name);
    if (href < 0 || name < kIconFolder.size() || end < 0)
        return;
    m_placemarks.replace(name, end - name, kCircleName);
    if (!m_indexed)
        return;
    for (qsizetype &start : m_blockAt) {
        if (start > name)
            start += kCircleName.size() - (end - name);
    }
    m_circleAt = name;
}

bool writeMapIcons(const QString &folder, QString *error)
{
    const QString iconFolder = folder + QLatin1String(kMapIconFolder);
    // A link in place of the folder would take the icons elsewhere.
    if (QFileInfo(iconFolder).isSymLink())
        QFile::remove(iconFolder);
    if (!QDir().mkpath(iconFolder) || QFileInfo(iconFolder).isSymLink()) {
        *error = QStringLiteral("Impossibile creare la cartella %1").arg(iconFolder);
        return false;
    }
    for (const QString &name : {kCircle, kRedStars}) {
        QFile icon(QStringLiteral(":/maps/img/") + name);
        if (!icon.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("Icona %1 mancante nel programma").arg(name);
            return false;
        }
        const QByteArray bytes = icon.readAll();
        const QString path = iconFolder + QLatin1Char('/') + name;
        QFile existing(path);
        if (!existing.symLinkTarget().isEmpty() || !existing.open(QIODevice::ReadOnly) ||
            existing.readAll() != bytes) {
            if (!writeFileBytes(path, bytes, error))
                return false;
        }
    }
    return true;
}

void removeMapIcons(const QString &folder)
{
    const QString iconFolder = folder + QLatin1String(kMapIconFolder);
    for (const QString &name : {kCircle, kRedStars})
        QFile::remove(iconFolder + QLatin1Char('/') + name);
    QDir().rmdir(iconFolder);
}
