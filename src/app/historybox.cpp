#include "app/historybox.h"

#include "app/plaintooltip.h"

#include <QAbstractItemView>
#include <QRegularExpression>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

namespace {

// "10:40:17 - " at the start of a message.
const QRegularExpression &leadingTime()
{
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d - "));
    return time;
}

} // namespace

QString historyEntry(const QString &message, const QTime &time)
{
    if (leadingTime().match(message).hasMatch())
        return message;
    return time.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" - ") + message;
}

QString fittedEntry(const QString &entry, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(entry) <= width)
        return entry;
    QString text = entry;
    text.remove(leadingTime());
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // A short label before what it labels ("Nuovo evento: M 4.8 Colonna (RM)") goes next.
    static const QRegularExpression label(QStringLiteral("^[^:]{1,15}: "));
    const QString unlabelled = QString(text).remove(label);
    if (!unlabelled.isEmpty() && unlabelled != text) {
        if (metrics.horizontalAdvance(unlabelled) <= width)
            return unlabelled;
        text = unlabelled;
    }
    const QString ellipsis(QChar(0x2026));
    const QString cut = metrics.elidedText(text, Qt::ElideRight, width);
    // Back to the end of the last whole word, unless that leaves too little to read.
    const qsizetype space = cut.lastIndexOf(QLatin1Char(' '), cut.size() - 2);
    if (space > cut.size() / 2)
        return cut.left(space) + ellipsis;
    return cut;
}

HistoryBox::HistoryBox(QWidget *parent) : QComboBox(parent)
{
    connect(this, &QComboBox::currentIndexChanged, this, [this] { setCaption({}); });
}

void HistoryBox::addEntry(const QString &entry, bool shown)
{
    const QString caption = m_caption;
    if (count() >= kLength)
        removeItem(0);
    addItem(entry);
    if (shown)
        setCurrentIndex(count() - 1);
    // The entry shown before may have moved up the list; the caption over it stays.
    setCaption(shown ? QString() : caption);
}

void HistoryBox::setCaption(const QString &message)
{
    m_caption = message;
    setToolTip(plainToolTip(shownText()));
    update();
}

QString HistoryBox::shownText() const
{
    return m_caption.isEmpty() ? currentText() : m_caption;
}

void HistoryBox::showPopup()
{
    // The box is narrow; the messages of its list are read whole.
    const int widest = view()->sizeHintForColumn(0) + 2 * view()->frameWidth() + 24;
    const int screenWidth = screen() ? screen()->availableGeometry().width() : widest;
    view()->setMinimumWidth(std::clamp(widest, width(), std::max(width(), screenWidth)));
    QComboBox::showPopup();
}

void HistoryBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText = fittedEntry(shownText(), fontMetrics(), field.width() - 4);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
