/*
 * Builds message boxes that show their text as given, shows them without taking the keyboard, and
 * takes them away without setting off their answer handler.
 */
#include "Shared/Views/PlainMessageBox.h"

namespace scrivo {

QMessageBox *plainMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &text)
{
    auto *box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(icon);
    box->setText(text);
    box->setWindowModality(Qt::WindowModal);
    return box;
}

void showBesideTheWriting(QMessageBox *box)
{
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->show();
}

void dismissUnanswered(QPointer<QMessageBox> &box, const QMetaObject::Connection &answer)
{
    // Cut before hiding, so nothing the box emits as it goes reaches the answer.
    QObject::disconnect(answer);
    if (!box)
        return;
    box->hide();
    box->deleteLater();
    box.clear();
}

} // namespace scrivo
