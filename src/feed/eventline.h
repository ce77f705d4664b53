#pragma once

#include "feed/event.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <QList>

#include <optional>

/// What parsing the events of one reply gave. A line that cannot be read is skipped; the
/// others are all read.
struct ParsedReply
{
    QList<Event> events; ///< every event read, filtered or not, in reply order
    QList<Event> listed; ///< the events that passed the filter word, in reply order
    QStringList lines;   ///< the event line of each of `listed`
    int count = 0;       ///< events read, filtered or not
    QList<int> skipped;  ///< reply lines that could not be read (header = 1)
    QString error;       ///< which lines were skipped; empty when none was
    int leftOut = 0;     ///< lines past the most events a reply lists
};

/// Replaces "a'" "e'" "i'" "o'" "u'" by the accented vowels, then every other apostrophe by
/// the acute accent U+00B4. Case-sensitive: "E'" becomes "E´".
QString normaliseReplyText(QString text);

/// True when the reply text carries the FDSN text header.
bool hasEventHeader(const QString &text);

/// The filter word from the text of the filter box: lower case, commas removed.
QString filterWord(const QString &filterText);

/// Whether a place name passes `filterWord` (see filterWord()): the whole name,
/// lower case and without commas, contains it. An empty word lets every place pass.
bool placeMatches(QStringView placeName, const QString &filterWord);

/// The place column: the name up to its first "(", at most 34 characters, padded to 37.
QString placeColumn(const QString &placeName);

/// A time as the monitor writes it, "dd/MM/yyyy HH.mm.ss", in the time's own zone.
QString eventTimeText(const QDateTime &time);

/// Turns one reply line into its event. On failure returns nothing and sets *error.
std::optional<Event> parseEvent(const QString &replyLine, QString *error);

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
