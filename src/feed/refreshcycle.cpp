#include "feed/refreshcycle.h"

#include "common/clock.h"
#include "feed/eventcatalog.h"
#include "feed/fdsnclient.h"
#include "feed/fdsnquery.h"
#include "feed/feedlog.h"
#include "feed/listorder.h"
#include "feed/networkerrortext.h"
#include "feed/retryafter.h"

#include <QDate>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTime>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

QString now()
{
    return Clock::now().toString(QStringLiteral("HH:mm:ss"));
}

// Reads a countdown value; nothing when it is not a number.
std::optional<double> secondsIn(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

QString countdownText(double seconds)
{
    if (std::floor(seconds) == seconds && std::abs(seconds) < 1e15)
        return QString::number(static_cast<qint64>(seconds));
    return QString::number(seconds, 'g', 15);
}

CountdownTick countdownTick(const QString &tag, const QString &interval, bool stopped, bool busy)
{
    CountdownTick tick;
    tick.tag = tag;
    if (stopped)
        return tick;
    const std::optional<double> left = secondsIn(tag);
    if (!left || (*left == 0 && busy)) {
        tick.failed = true;
        return tick;
    }
    if (*left == 0) {
        tick.refresh = true;
        tick.tag = interval;
    }
    const std::optional<double> reloaded = secondsIn(tick.tag);
    if (!reloaded) {
        tick.failed = true;
        return tick;
    }
    tick.tag = countdownText(*reloaded - 1);
    tick.shown = tick.tag;
    return tick;
}

double retryDelay(int failuresInRow, double interval, std::optional<qint64> retryAfter)
{
    // The provider knows best when it will answer again, but a zero or a date gone by would
    // have the monitor ask at every tick, and a wait of days would leave it silent far longer
    // than anyone expects of it: its wait is taken between 10 s and an hour.
    if (retryAfter)
        return double(std::clamp(*retryAfter, kRetryAfterMin, kRetryAfterMax));
    if (failuresInRow <= 0)
        return interval;
    double delay = 30;
    for (int failure = 1; failure < failuresInRow && delay < interval; ++failure)
        delay *= 2;
    return std::min(delay, interval);
}

RefreshCycle::RefreshCycle(QObject *parent)
    : QObject(parent), m_countdown(new QTimer(this)), m_fdsn(new FdsnClient(this)),
      m_catalog(new EventCatalog(this)), m_reader(new QThreadPool(this)), m_watch(Clock::nowUtc())
{
    m_countdown->setObjectName(QStringLiteral("Timer1"));
    m_countdown->setInterval(1000);
    setTag(QStringLiteral("0"));
    connect(m_fdsn, &FdsnClient::finished, this, &RefreshCycle::onReply);
    m_reader->setObjectName(QStringLiteral("reader"));
    m_reader->setMaxThreadCount(1);
    connect(&m_parsing, &QFutureWatcher<ReadReply>::finished, this, &RefreshCycle::onRead);
}

RefreshCycle::~RefreshCycle() = default;

QString RefreshCycle::tag() const
{
    return m_countdown->property("tag").toString();
}

void RefreshCycle::setTag(const QString &tag)
{
    m_countdown->setProperty("tag", tag);
}

void RefreshCycle::setRequestTimeout(int milliseconds)
{
    m_fdsn->setTimeout(milliseconds);
}

bool RefreshCycle::isRefreshing() const
{
    return m_fdsn->isBusy() || m_parsing.isRunning();
}

QDateTime RefreshCycle::askNotBefore() const
{
    return m_notBefore.isValid() && Clock::nowUtc() < m_notBefore ? m_notBefore : QDateTime();
}

CountdownTick RefreshCycle::tick(bool stopped)
{
    CountdownTick step = countdownTick(tag(), m_refreshInterval, stopped, isRefreshing());
    const QDateTime notBefore = askNotBefore();
    if (step.refresh && notBefore.isValid()) {
        // The countdown and the provider's wait run on different clocks: the seconds still
        // missing are counted down again rather than the whole interval.
        step.refresh = false;
        step.tag = countdownText(
            double(std::max<qint64>(1, (Clock::nowUtc().msecsTo(notBefore) + 999) / 1000)));
        step.shown = step.tag;
    }
    setTag(step.tag);
    if (step.refresh)
        newINGV();
    if (m_watch.check(Clock::nowUtc(), secondsIn(m_refreshInterval).value_or(0)))
        emit dataStale();
    return step;
}

bool RefreshCycle::refreshNow()
{
    // The refresh that still waits brings the news, and a provider that asked for a wait is
    // not asked before its time: the countdown goes on as it was.
    if (isRefreshing() || askNotBefore().isValid())
        return false;
    setTag(m_refreshInterval);
    newINGV();
    return true;
}

void RefreshCycle::pickInterval(const QString &interval)
{
    m_refreshInterval = interval;
    setTag(interval);
}

void RefreshCycle::newINGV()
{
    if (isRefreshing()) {
        qCDebug(lcFeed) << "refresh skipped: the previous one is still waiting";
        return;
    }
    if (askNotBefore().isValid()) {
        qCDebug(lcFeed) << "refresh skipped: the provider asked to wait until" << m_notBefore;
        return;
    }
    QString error;
    const QUrl url = fdsnQueryUrl(m_service, Clock::now().date(), m_threshold, &error);
    if (!url.isValid()) {
        reportFailure(error);
        // A setting that is wrong stays wrong: asking sooner would only say so more often.
        failed(error, false);
        emit refreshEnded();
        return;
    }
    m_queryHost = url.host();
    // Whoever is on the path of plain http may change what the service says: once a run, the
    // status says so of the service asked.
    if (isPlainService(m_service) && !m_plainSaid.contains(url.host())) {
        m_plainSaid.insert(url.host());
        emit status(QStringLiteral("Il servizio %1 non è cifrato: chi sta sulla rete può "
                                   "cambiarne i dati")
                        .arg(url.host()));
    }
    m_fdsn->get(url);
    emit progress(QStringLiteral("Aggiornamento in corso..."));
    emit busy(true);
}

QStringList RefreshCycle::hiddenList(int index) const
{
    QStringList lines;
    const QList<Event> &listed = m_catalog->listed();
    lines.reserve(listed.size());
    if (index == 1) {
        for (const Event &event : listed)
            lines.append(event.line);
    } else {
        for (const qsizetype at : m_catalog->textOrder())
            lines.append(listed.at(at).line);
    }
    return lines;
}

void RefreshCycle::answered()
{
    const bool hadData = m_watch.lastData().isValid();
    if (const std::optional<qint64> outage = m_watch.answered(Clock::nowUtc()))
        emit dataBack(*outage, hadData);
}

void RefreshCycle::reportAnswer(const QString &text)
{
    // An answer after none, or after a failure, is news; one as the time before is not.
    const bool news = !m_watch.lastData().isValid() || m_watch.failuresInRow() > 0;
    if (news)
        emit status(text);
    else
        emit progress(text);
    answered();
}

void RefreshCycle::reportFailure(const QString &text)
{
    // The same failure refresh after refresh is said in the caption; the history has it once,
    // from its first time, and hears again of a different one or of the data's return.
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d - "));
    const QString what = QString(text).remove(time);
    if (m_watch.failuresInRow() > 0 && what == m_lastFailure) {
        emit progress(text);
        return;
    }
    m_lastFailure = what;
    emit status(text);
}

void RefreshCycle::failed(const QString &statusText, bool retrySooner,
                          std::optional<qint64> retryAfter)
{
    m_watch.failed(statusText);
    if (retryAfter)
        m_notBefore = Clock::nowUtc().addSecs(qint64(retryDelay(0, 0, retryAfter)));
    const std::optional<double> interval = secondsIn(m_refreshInterval);
    if (!retrySooner || !interval || !(*interval > 0))
        return;
    setTag(countdownText(retryDelay(m_watch.failuresInRow(), *interval, retryAfter)));
}

void RefreshCycle::onReply(const FdsnReply &reply)
{
    if (!reply.received) {
        emit busy(false);
        reportFailure(reply.error);
        failed(reply.error, true);
        emit refreshEnded();
        return;
    }
    if (reply.status != 200) {
        emit busy(false);
        // "No Content" is the service's answer that no event matches: it is there.
        if (reply.status == 204) {
            reportAnswer(now() + QStringLiteral(" - ") + reply.reason);
        } else {
            const std::optional<qint64> retryAfter =
                retryAfterSeconds(reply.retryAfter, Clock::nowUtc());
            QString text = now() + QStringLiteral(" - ") + reply.reason;
            if (retryAfter) {
                const QDateTime next = Clock::now().addSecs(qint64(retryDelay(0, 0, retryAfter)));
                text += QStringLiteral(" - il servizio chiede di attendere: prossima richiesta "
                                       "alle ") +
                        next.toString(QStringLiteral("HH:mm:ss"));
            }
            reportFailure(text);
            failed(httpStatusText(reply.status, m_queryHost), true, retryAfter);
        }
        emit refreshEnded();
        return;
    }
    // A reply of thousands of lines is read away from the window's thread; the refresh waits
    // for it as it waited for the service.
    m_parsing.setFuture(
        QtConcurrent::run(m_reader, [body = reply.body, word = filterWord(m_filterText)] {
            return readReply(body, word);
        }));
}

ReadReply readReply(const QString &body, const QString &filterWord, int maxEvents)
{
    ReadReply read;
    // Apostrophes never make or break the header, and the lines are normalised as they are read.
    read.hasHeader = hasEventHeader(body);
    if (!read.hasHeader)
        return read;
    read.parsed = parseReply(body, filterWord, maxEvents);
    read.textOrder = textOrderIndices(read.parsed.lines);
    return read;
}

void RefreshCycle::onRead()
{
    // Taken, not copied: a copy left in the future would be freed here at the next reply.
    ReadReply read = m_parsing.future().takeResult();
    emit busy(false);
    if (!read.hasHeader) {
        reportFailure(now() + QStringLiteral(" - Dati errati"));
        failed(QStringLiteral("Dati errati da %1: la risposta non è un elenco di eventi FDSN")
                   .arg(m_queryHost),
               true);
        emit refreshEnded();
        return;
    }
    emit eventCount(QStringLiteral("0"));
    reportAnswer(now() + QStringLiteral(" - Dati ricevuti"));

    // Every readable line is listed; the catalog holds the events of the reply before until
    // it takes these.
    ParsedReply &parsed = read.parsed;
    QList<Event> previous = m_catalog->events();
    QList<Event> previousListed = m_catalog->listed();
    emit eventCount(QString::number(parsed.count));
    if (!parsed.error.isEmpty())
        emit status(parsed.error);
    if (parsed.leftOut > 0)
        emit status(leftOutText(parsed.count, parsed.leftOut));
    m_catalog->takeRefresh(std::move(parsed.events), std::move(parsed.listed),
                           std::move(read.textOrder));
    emit listsReady();
    emit refreshEnded();
    // The events of the reply before are some 20,000 of a dozen strings each, by now held by
    // nothing else: they are freed by the reading thread, not between two frames of the
    // window, and so is what is left of this reply.
    m_reader->start([previous = std::move(previous), previousListed = std::move(previousListed),
                     read = std::move(read)]() mutable {
        previous = {};
        previousListed = {};
        read = {};
    });
}
