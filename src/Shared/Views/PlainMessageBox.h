#pragma once

#include <QMessageBox>

namespace scrivo {

// A window-modal message box over `parent` that deletes itself when closed.
// Its text is never read as markup: it often holds the service's or the
// user's words.
QMessageBox *plainMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &text);

} // namespace scrivo
