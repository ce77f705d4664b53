#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QList>

#include <optional>

/// The fields of one event line of the FDSN text reply, split at "|" and counted from 0
/// (1 time, 2 latitude, 3 longitude, 4 depth, 9 magnitude type, 10 magnitude, 12 place).
using EventRecord = QStringList;

/// One parsed event of the reply with the columns the window shows.
struct ParsedEvent
{
    EventRecord record;
    QString id;              ///< field 0, the EventID; the local time when the field is empty
    QString placeColumn;     ///< place, cut and padded to 37
    QString dateTimeColumn;  ///< "dd/MM/yyyy hh.mm.ss" local, plus 8 spaces
    QString magnitudeColumn; ///< type, space, value; padded to 16
    QDateTime utcTime;
    QDateTime localTime;
    QString eventLine; ///< the seven fields joined by "|"
};

/// One event of a reply as the new-event step sees it: its EventID and its reply line.
struct ReplyEvent
{
    QString id;
    QString line;
};
Q_DECLARE_TYPEINFO(ReplyEvent, Q_RELOCATABLE_TYPE);

/// What parsing the events of one reply gave. A line that cannot be read is skipped; the
/// others are all read.
struct ParsedReply
{
    QStringList lines;                 ///< event lines that passed the filter word, in reply order
    QList<ReplyEvent> listed;          ///< the EventID and reply line of each of `lines`
    int count = 0;                     ///< events read, filtered or not
    QList<ReplyEvent> events;          ///< every event read, filtered or not, in reply order
    std::optional<ParsedEvent> newest; ///< the first event of the reply that could be read
    QList<int> skipped;                ///< reply lines that could not be read (header = 1)
    QString error;                     ///< which lines were skipped; empty when none was
    int leftOut = 0;                   ///< lines past the most events a reply lists
};

/// Replaces "a'" "e'" "i'" "o'" "u'" by the accented vowels, then every other apostrophe by
/// the acute accent U+00B4. Case-sensitive: "E'" becomes "E´".
QString normaliseReplyText(QString text);

/// True when the reply text carries the FDSN text header.
bool hasEventHeader(const QString &text);

/// The filter word from the text of the filter box: lower case, commas removed.
QString filterWord(const QString &filterText);

/// Whether the place name of field 12 passes `filterWord` (see filterWord()): the whole name,
/// lower case and without commas, contains it. An empty word lets every place pass.
bool placeMatches(QStringView placeName, const QString &filterWord);

/// The place column: the name up to its first "(", at most 34 characters, padded to 37.
QString placeColumn(const QString &placeName);

/// Parses the UTC time of field 1 by character position ("yyyy-MM-ddThh:mm:ss", any fraction
/// ignored). Returns an invalid QDateTime when the text does not hold a date and time.
QDateTime parseUtcField(const QString &field);

/// A time as the monitor writes it, "dd/MM/yyyy HH.mm.ss", in the time's own zone.
QString eventTimeText(const QDateTime &time);

/// Turns one reply line into its event. On failure returns nothing and sets *error.
std::optional<ParsedEvent> parseEvent(const QString &replyLine, QString *error);

/// The most events one reply lists: twenty days of Italian events are a few thousand.
constexpr int kMaxReplyEvents = 20000;

/// Parses the events of a reply: the lines between the header and the last line feed (what
/// follows the last LF is not an event), each normalised as normaliseReplyText() does. A line
/// that cannot be read is skipped and named in `error` ("Riga 4 della risposta non valida,
/// saltata"). The lines whose place passes `filterWord` (placeMatches()) are listed. The first
/// `maxEvents` events are read (the newest, in a reply newest first); the lines after them are
/// left out and counted in `leftOut`.
ParsedReply parseReply(const QString &text, const QString &filterWord,
                       int maxEvents = kMaxReplyEvents);

/// The status text for a reply whose `leftOut` lines past the first `listed` events were left
/// out; empty when none was.
QString leftOutText(int listed, int leftOut);

/// The status text for the reply lines `skipped` (counted from 1, the header being line 1).
QString skippedLinesText(const QList<int> &skipped);

/// The row the visible list shows for an event line: every field but the first, joined.
QString listRow(const QString &eventLine);
