#pragma once

#include <QMessageBox>

namespace scrivo {

// A window-modal message box over `parent` that deletes itself when closed.
// Its text is never read as markup: it often holds the service's or the
// user's words.
QMessageBox *plainMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &text);

// Shows `box` above its window without taking the keyboard: for what the
// program says on its own (what it recovered at start), which may arrive
// while the author is typing. A modal box would swallow the keys meant for
// the text; this one waits until the author turns to it.
void showBesideTheWriting(QMessageBox *box);

} // namespace scrivo
