/*
 * Opens one message box over a window and, while it exists, only swaps its text on later calls to
 * show. The box's finished signal is relayed as closed. box_ is a guarded pointer, so once the box
 * is destroyed the next show opens a new one.
 */
#include "Shared/Views/AlertPresenter.h"

#include "Shared/Views/PlainMessageBox.h"

namespace scrivo {

AlertPresenter::AlertPresenter(QWidget *over, QMessageBox::Icon icon, QObject *parent)
    : QObject(parent), over_(over), icon_(icon)
{
}

void AlertPresenter::show(const QString &text)
{
    if (box_) {
        box_->setText(text);
        return;
    }
    auto *box = plainMessageBox(over_ ? over_->window() : nullptr, icon_, text);
    if (windowTitle_)
        box->setWindowTitle(*windowTitle_);
    box->setStandardButtons(QMessageBox::Ok);
    connect(box, &QMessageBox::finished, this, &AlertPresenter::closed);
    box_ = box;
    if (beside_)
        showBesideTheWriting(box);
    else
        box->open();
}

void AlertPresenter::close()
{
    if (box_)
        box_->close();
}

} // namespace scrivo
