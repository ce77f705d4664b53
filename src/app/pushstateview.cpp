#include "app/pushstateview.h"

#include "app/statushistory.h"
#include "app/trayicon.h"
#include "common/clock.h"
#include "feed/pushchannel.h"
#include "feed/servicewatch.h"

#include <QColor>
#include <QEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionMenuItem>

#include <algorithm>

namespace {

// "dalle 17:20", or "dal 24/05/2016 alle 17:20" for another day.
QString sinceText(const QDateTime &sinceLocal, const QDate &today)
{
    const QString time = sinceLocal.toString(QStringLiteral("HH:mm"));
    if (sinceLocal.date() == today)
        return QStringLiteral("dalle ") + time;
    return QStringLiteral("dal %1 alle %2")
        .arg(sinceLocal.toString(QStringLiteral("dd/MM/yyyy")), time);
}

QColor markOf(PushState state)
{
    switch (state) {
    case PushState::Connected:
        return QColor(0x2e, 0x9d, 0x48); // green
    case PushState::NotConnected:
        return QColor(0xd9, 0x8a, 0x00); // amber
    case PushState::Opening:
    case PushState::Off:
        break;
    }
    return QColor(0x9a, 0x9a, 0x9a); // grey
}

// A label with a round mark of the state before its text. The mark is painted in the left
// margin the label keeps for it, so the text and the label's size hint stay a plain label's
// and the menu bar gives it the room it asks for.
class StateLabel : public QLabel
{
public:
    explicit StateLabel(QWidget *parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        keepRoom();
    }

    void setMark(const QColor &mark)
    {
        m_mark = mark;
        QWidget::update();
    }

    // As tall as the menu bar's entries, so that the text stands on their line: the bar gives
    // its corner widget the height it asks for, at the entries' top.
    QSize sizeHint() const override
    {
        QSize size = QLabel::sizeHint();
        if (const QWidget *bar = parentWidget()) {
            QStyleOptionMenuItem entry;
            entry.initFrom(bar);
            entry.menuItemType = QStyleOptionMenuItem::Normal;
            const QSize text = bar->fontMetrics().size(Qt::TextShowMnemonic, QStringLiteral("A"));
            const int height =
                bar->style()->sizeFromContents(QStyle::CT_MenuBarItem, &entry, text, bar).height();
            size.setHeight(std::max(size.height(), height));
        }
        return size;
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::FontChange)
            keepRoom();
        QLabel::changeEvent(event);
    }

    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_mark.darker(140), 1));
        painter.setBrush(m_mark);
        const int size = dotSize();
        painter.drawEllipse(QRectF(pad() + 0.5, (height() - size) / 2.0 + 0.5, size - 1, size - 1));
    }

private:
    int dotSize() const { return std::max(6, fontMetrics().height() * 3 / 5); }
    int pad() const { return fontMetrics().horizontalAdvance(QLatin1Char(' ')); }
    void keepRoom() { setContentsMargins(pad() + dotSize() + pad(), 0, 2 * pad(), 0); }

    QColor m_mark = markOf(PushState::Off);
};

} // namespace

QString pushStateText(PushState state, const QDateTime &sinceLocal, const QDate &today)
{
    switch (state) {
    case PushState::Off:
        break;
    case PushState::Opening:
        return QStringLiteral("Tempo reale: in collegamento");
    case PushState::Connected:
        return QStringLiteral("Tempo reale: collegato");
    case PushState::NotConnected:
        return QStringLiteral("Tempo reale: non collegato ") + sinceText(sinceLocal, today);
    }
    return QString();
}

QString outageSpanText(qint64 seconds)
{
    if (seconds >= 60)
        return spanText(seconds);
    seconds = std::max<qint64>(0, seconds);
    return seconds == 1 ? QStringLiteral("1 secondo") : QStringLiteral("%1 secondi").arg(seconds);
}

QString pushLostText(bool wasConnected)
{
    return wasConnected
               ? QStringLiteral("Tempo reale: collegamento perso; Tremoria riprova da solo")
               : QStringLiteral("Tempo reale: collegamento non riuscito; Tremoria riprova da solo");
}

QString pushBackText(qint64 seconds, bool wasConnected)
{
    return (wasConnected ? QStringLiteral("Tempo reale: di nuovo collegato dopo %1")
                         : QStringLiteral("Tempo reale: collegato dopo %1 di tentativi"))
        .arg(outageSpanText(seconds));
}

PushStateView::PushStateView(PushChannel *channel, QMenuBar *menuBar, StatusHistory *status,
                             QObject *parent)
    : QObject(parent), m_channel(channel), m_status(status), m_label(new StateLabel(menuBar))
{
    m_label->setObjectName(QStringLiteral("TempoReale"));
    m_label->hide();
    menuBar->setCornerWidget(m_label, Qt::TopRightCorner);
    connect(channel, &PushChannel::connectedChanged, this, &PushStateView::onConnectedChanged);
    connect(channel, &PushChannel::lost, this, &PushStateView::onLost);
    connect(channel, &PushChannel::back, this, &PushStateView::onBack);
    connect(channel, &PushChannel::retryScheduled, this, &PushStateView::update);
    update();
}

void PushStateView::attachTray(TrayIcon *tray)
{
    m_tray = tray;
    update();
}

QString PushStateView::text() const
{
    return pushStateText(m_state, m_channel->since().toLocalTime(), Clock::now().date());
}

void PushStateView::onConnectedChanged(bool connected)
{
    if (!connected && m_state == PushState::Connected)
        m_droppedFromConnection = true;
    update();
}

void PushStateView::onLost(const QDateTime &sinceUtc)
{
    m_inOutage = true;
    m_outageSince = sinceUtc;
    m_outageAfterConnection = m_droppedFromConnection;
    m_droppedFromConnection = false;
    m_status->note(pushLostText(m_outageAfterConnection));
    update();
}

void PushStateView::onBack(const QDateTime &sinceUtc)
{
    m_inOutage = false;
    m_status->note(pushBackText(sinceUtc.secsTo(Clock::nowUtc()), m_outageAfterConnection));
    update();
}

void PushStateView::update()
{
    // A channel stopped, or started again, since the outage began has ended that outage with
    // no word from it: a new start not yet connected has a new `since`.
    if (!m_channel->isStarted() ||
        (m_inOutage && !m_channel->isConnected() && m_channel->since() != m_outageSince)) {
        m_inOutage = false;
        m_droppedFromConnection = false;
    }
    if (!m_channel->isStarted())
        m_state = PushState::Off;
    else if (m_channel->isConnected())
        m_state = PushState::Connected;
    else if (m_inOutage || m_droppedFromConnection)
        m_state = PushState::NotConnected;
    else
        m_state = PushState::Opening;

    const QString line = text();
    const QDate today = Clock::now().date();
    QString tip;
    if (m_state != PushState::Off) {
        // The address on a line after the first: Qt reads a tooltip as markup only when its
        // first line looks like markup.
        tip = QStringLiteral("Avvisi in tempo reale\nServizio: ") +
              m_channel->address().toDisplayString();
        const QString since = sinceText(m_channel->since().toLocalTime(), today);
        if (m_state == PushState::Connected) {
            tip += QStringLiteral("\nCollegato ") + since;
        } else if (m_state == PushState::NotConnected) {
            tip += QStringLiteral("\nNon collegato ") + since;
            const QDateTime next = m_channel->nextTry();
            tip += next.isValid() ? QStringLiteral("; nuovo tentativo alle ") +
                                        next.toLocalTime().toString(QStringLiteral("HH:mm:ss"))
                                  : QStringLiteral("; Tremoria riprova da solo");
        } else {
            tip += QStringLiteral("\nCollegamento in corso");
        }
    }
    const QSize before = m_label->sizeHint();
    m_label->setText(line);
    m_label->setToolTip(tip);
    static_cast<StateLabel *>(m_label)->setMark(markOf(m_state));
    // The menu bar places its corner widget when it is shown or hidden, not when the widget's
    // size changes: a text of another width is shown again to be placed anew.
    if (m_label->isVisibleTo(m_label->parentWidget()) && m_label->sizeHint() != before)
        m_label->hide();
    m_label->setVisible(m_state != PushState::Off);
    if (m_tray)
        m_tray->setPushState(line);
}
