// The reply parser on any bytes a service may send: the text is decoded from UTF-8 and
// normalised as the FDSN client does, then parsed with and without a filter word. The events
// read go on to the list rows, the values the maps read back and the data of the map of all
// events, so each of those steps sees every line the parser lets through.

#include "fuzzsupport.h"

#include "feed/eventline.h"
#include "maps/eventmapdata.h"
#include "maps/eventvalues.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUrl>

#include <cstdlib>
#include <ctime>

namespace {

// Two lists of events are the same events in the same order.
bool sameEvents(const QList<ReplyEvent> &a, const QList<ReplyEvent> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).id != b.at(i).id || a.at(i).line != b.at(i).line)
            return false;
    }
    return true;
}

// `part` is `whole` with some events left out, the others in their order.
bool isSubsequence(const QList<ReplyEvent> &part, const QList<ReplyEvent> &whole)
{
    qsizetype at = 0;
    for (const ReplyEvent &event : part) {
        while (at < whole.size() && whole.at(at).line != event.line)
            ++at;
        if (at == whole.size())
            return false;
        ++at;
    }
    return true;
}

// What the parser promises about one reply, whatever the filter word.
void checkReplyShape(const ParsedReply &parsed, const QString &text)
{
    // Every piece between the header and the last LF is either read or named as skipped.
    const qsizetype pieces = text.count(QLatin1Char('\n')) + 1;
    const qsizetype candidates = qMax<qsizetype>(0, pieces - 2);
    FUZZ_CHECK(parsed.count + parsed.skipped.size() == candidates);
    FUZZ_CHECK(parsed.events.size() == parsed.count);
    FUZZ_CHECK(parsed.lines.size() == parsed.listed.size());
    FUZZ_CHECK(isSubsequence(parsed.listed, parsed.events));

    int previous = 1;
    for (const int line : parsed.skipped) {
        FUZZ_CHECK(line > previous && line < pieces);
        previous = line;
    }
    FUZZ_CHECK(parsed.error.isEmpty() == parsed.skipped.isEmpty());

    FUZZ_CHECK(parsed.newest.has_value() == (parsed.count > 0));
    if (parsed.newest) {
        FUZZ_CHECK(parsed.newest->id == parsed.events.first().id);
        FUZZ_CHECK(!parsed.newest->id.isEmpty());
    }
}

// The list rows and the values the maps read back from each listed event line.
void checkEventLines(const ParsedReply &parsed)
{
    for (qsizetype i = 0; i < parsed.lines.size(); ++i) {
        const QString &line = parsed.lines.at(i);
        QString why;
        const std::optional<ParsedEvent> event = parseEvent(parsed.listed.at(i).line, &why);
        FUZZ_CHECK_DETAIL(event.has_value(), why);
        FUZZ_CHECK(event->eventLine == line);

        FUZZ_CHECK_DETAIL(line.count(QLatin1Char('|')) == 6, fuzzVisible(line));
        const std::optional<EventValues> values = eventValues(line, &why);
        FUZZ_CHECK_DETAIL(values.has_value(), why);
        FUZZ_CHECK(values->place == event->placeColumn.trimmed());
        FUZZ_CHECK(!listRow(line).contains(QLatin1Char('|')));
    }
}

// The data of the map of all events goes to the page as a script argument: it must read
// back as JSON with one entry per listed event, and a page address that stays on the
// provider's site whatever the EventID holds.
void checkMapData(const ParsedReply &parsed)
{
    const NamedPlace home{QStringLiteral("Roma"), GeoPoint{41.9028, 12.4964}};
    const QDateTime now(QDate(2026, 12, 13), QTime(0, 0), Qt::UTC);
    const QJsonObject data =
        eventMapData(parsed.listed, home, now, QStringLiteral("http://webservices.ingv.it"));

    const QString argument = scriptArgument(data);
    FUZZ_CHECK(!argument.contains(QChar(0x2028)) && !argument.contains(QChar(0x2029)));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(argument.toUtf8(), &error);
    FUZZ_CHECK_DETAIL(error.error == QJsonParseError::NoError, error.errorString());
    const QJsonArray events = document.object().value(QLatin1String("events")).toArray();
    FUZZ_CHECK(events.size() == parsed.listed.size());

    for (qsizetype i = 0; i < events.size(); ++i) {
        const QJsonObject event = events.at(i).toObject();
        FUZZ_CHECK(event.value(QLatin1String("id")).toString() == parsed.listed.at(i).id);
        const QUrl page(event.value(QLatin1String("page")).toString(), QUrl::StrictMode);
        FUZZ_CHECK_DETAIL(page.isValid() && page.host() == QLatin1String("terremoti.ingv.it") &&
                              page.path().startsWith(QLatin1String("/event/")),
                          page.toString());
    }

    // A single text goes the same way, as one quoted string.
    if (parsed.newest) {
        const QString place = parsed.newest->record.at(12);
        const QJsonDocument quoted = QJsonDocument::fromJson(
            (QLatin1Char('[') + scriptArgument(place) + QLatin1Char(']')).toUtf8(), &error);
        FUZZ_CHECK_DETAIL(error.error == QJsonParseError::NoError, error.errorString());
        FUZZ_CHECK(quoted.array().first().toString() == place);
    }
}

// A word of the newest event's place, as the filter box would hold it.
QString wordOfNewest(const ParsedReply &parsed)
{
    if (!parsed.newest)
        return {};
    static const QRegularExpression separators(QStringLiteral("[ ,]+"));
    const QStringList words = parsed.newest->placeColumn.split(separators, Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : filterWord(words.last());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Local times by one zone's rules whatever the machine's, and no log line per skipped line.
    setenv("TZ", "Europe/Rome", 1);
    tzset();
    QLoggingCategory::setFilterRules(QStringLiteral("tremoria.*.info=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = normaliseReplyText(QString::fromUtf8(fuzzBytes(data, size)));
    FUZZ_CHECK(!text.contains(QLatin1Char('\'')));

    const ParsedReply all = parseReply(text, QString());
    checkReplyShape(all, text);
    FUZZ_CHECK(sameEvents(all.listed, all.events));
    checkEventLines(all);
    checkMapData(all);

    const QString word = wordOfNewest(all);
    if (!word.isEmpty()) {
        const ParsedReply filtered = parseReply(text, word);
        checkReplyShape(filtered, text);
        FUZZ_CHECK(sameEvents(filtered.events, all.events));
        FUZZ_CHECK(filtered.skipped == all.skipped);
        // The newest event holds the word, so it heads the filtered list.
        FUZZ_CHECK_DETAIL(!filtered.listed.isEmpty() &&
                              filtered.listed.first().line == all.events.first().line,
                          fuzzVisible(word));
        checkEventLines(filtered);
    }
    return 0;
}
