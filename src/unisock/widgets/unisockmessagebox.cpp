#include "unisock/unisockdisplay_p.h"

#include <QMessageBox>

namespace {

// The modal message box of an uncancelled Error: the description as its text, the source as
// its title, the exclamation icon.
void showMessageBox(const QString &description, const QString &source)
{
    QMessageBox box(QMessageBox::Warning, source, description, QMessageBox::Ok);
    // A description may carry what a peer sent: shown as text, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Linked in as an object file, so this runs in every program that links the widgets part.
const bool registered = [] {
    registerWindowedErrorDisplay(showMessageBox);
    return true;
}();

} // namespace
