/*
 * Puts the leaving question in a window-modal message box. ask() replaces any box already open and
 * connects its click to the caller's answer; close() or destruction takes the box away unanswered.
 */
#include "Shared/Leaving/LeavingQuestionBox.h"

#include "Shared/Views/PlainMessageBox.h"

#include <QPushButton>
#include <QWidget>

namespace scrivo {

LeavingQuestionBox::LeavingQuestionBox(QWidget *parent) : parent_(parent) {}

LeavingQuestionBox::~LeavingQuestionBox() { close(); }

void LeavingQuestionBox::ask(const Words &words, std::function<void(bool leave)> answered)
{
    close();
    // With no parent left, the box has no window to sit over. A save still on its way shows as
    // information rather than as a warning.
    box_ = plainMessageBox(parent_ ? parent_->window() : nullptr,
                           words.slow ? QMessageBox::Information : QMessageBox::Warning, words.text);
    box_->setInformativeText(words.informativeText);
    auto *leave = box_->addButton(words.leave, QMessageBox::DestructiveRole);
    auto *stay = box_->addButton(words.stay, QMessageBox::RejectRole);
    box_->setDefaultButton(stay);
    box_->setEscapeButton(stay);
    // The connection's context is the box, so the connection ends with it. box_ is cleared before
    // the answer is passed on, so isOpen() already reads false inside the callback.
    answer_ = QObject::connect(box_, &QMessageBox::buttonClicked, box_,
                     [this, leave, answered = std::move(answered)](QAbstractButton *button) {
                         box_.clear();
                         answered(button == leave);
                     });
    // open() returns at once; the choice arrives through the callback.
    box_->open();
    // Above any alert the window shows already.
    box_->raise();
}

void LeavingQuestionBox::close()
{
    dismissUnanswered(box_, answer_);
}

} // namespace scrivo
