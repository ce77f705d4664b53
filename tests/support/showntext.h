#pragma once

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTextDocument>
#include <QToolTip>

/// `text` as a label or a tooltip shows it, as the user reads it: the text itself, or, when Qt
/// takes it for markup (`format`, or its guess for Qt::AutoText), what the markup shows.
inline QString shownText(const QString &text, Qt::TextFormat format = Qt::AutoText)
{
    const bool markup =
        format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!markup)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

/// What `label` shows.
inline QString shownText(const QLabel *label)
{
    return shownText(label->text(), label->textFormat());
}

/// The tooltip `widget` shows when the pointer rests at `at` (in its coordinates), as the user
/// reads it; empty when none shows.
inline QString shownToolTip(QWidget *widget, const QPoint &at)
{
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QCoreApplication::sendEvent(widget, &help);
    QString shown;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows) {
        if (window->objectName() == QLatin1String("qtooltip_label") && window->isVisible())
            shown = shownText(qobject_cast<const QLabel *>(window));
    }
    QToolTip::hideText();
    return shown;
}
