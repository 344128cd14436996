#pragma once

#include <QMessageBox>
#include <QPointer>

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

// Takes an open question away unanswered: its `answer` is cut first, so that
// going chooses nothing.
void dismissUnanswered(QPointer<QMessageBox> &box, const QMetaObject::Connection &answer);

} // namespace scrivo
