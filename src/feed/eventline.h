#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

/// The fields of one event line of the FDSN text reply, split at "|" and counted from 0
/// (1 time, 2 latitude, 3 longitude, 4 depth, 9 magnitude type, 10 magnitude, 12 place).
using EventRecord = QStringList;

/// One parsed event of the reply with the columns the window shows.
struct ParsedEvent
{
    EventRecord record;
    QString placeColumn;     ///< place, cut and padded to 37
    QString dateTimeColumn;  ///< "dd/MM/yyyy hh.mm.ss" local, plus 8 spaces
    QString magnitudeColumn; ///< type, space, value; padded to 16
    QDateTime localTime;
    QString eventLine; ///< the seven fields joined by "|"
};

/// What parsing the events of one reply gave.
struct ParsedReply
{
    QStringList lines;                 ///< event lines that passed the filter word, in reply order
    int count = 0;                     ///< events parsed, filtered or not
    std::optional<ParsedEvent> newest; ///< the first event line of the reply, if it parsed
    QString error;                     ///< why parsing stopped early; empty when every line parsed
};

/// Replaces "a'" "e'" "i'" "o'" "u'" by the accented vowels, then every other apostrophe by
/// the acute accent U+00B4. Case-sensitive: "E'" becomes "E´".
QString normaliseReplyText(QString text);

/// True when the reply text carries the FDSN text header.
bool hasEventHeader(const QString &text);

/// The filter word from the text of the filter box: lower case, commas removed.
QString filterWord(const QString &filterText);

/// The place column: the name up to its first "(", at most 34 characters, padded to 37.
QString placeColumn(const QString &placeName);

/// Parses the UTC time of field 1 by character position ("yyyy-MM-ddThh:mm:ss", any fraction
/// ignored). Returns an invalid QDateTime when the text does not hold a date and time.
QDateTime parseUtcField(const QString &field);

/// Turns one reply line into its event. On failure returns nothing and sets *error.
std::optional<ParsedEvent> parseEvent(const QString &replyLine, QString *error);

/// Parses every event of a normalised reply: the lines between the header and the last line
/// feed (what follows the last LF is not an event). Stops at the first line that fails.
ParsedReply parseReply(const QString &text, const QString &filterWord);

/// The row the visible list shows for an event line: every field but the first, joined.
QString listRow(const QString &eventLine);
