/*
 * Asks the RecoveryQuestion as a warning message box over the given window. ask() takes away any
 * earlier box, words the message from the Asked case, adds the buttons and connects their clicks
 * to one Choice for `chosen`; close() and the destructor take the box away through
 * dismissUnanswered with the stored connection. The button accessors return null whenever no box
 * is open.
 */
#include "Shared/App/RecoveryQuestionBox.h"

#include "Shared/Views/PlainMessageBox.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QWidget>

namespace scrivo {

namespace {

// Translations are looked up under the "RecoveryQuestionBox" context.
QString tr(const char *text) { return QCoreApplication::translate("RecoveryQuestionBox", text); }

} // namespace

RecoveryQuestionBox::RecoveryQuestionBox(QWidget *window) : window_(window) {}

// An open box is taken away with this object.
RecoveryQuestionBox::~RecoveryQuestionBox() { close(); }

void RecoveryQuestionBox::ask(const Asked &asked, std::function<void(Choice)> chosen)
{
    // box_, answer_ and the three buttons always belong to the latest question.
    close();
    const QString title = quotedTitle(asked.title);
    QString why;
    // changedElsewhere wins over savable, and its words leave out the reason: with both
    // changedElsewhere true and savable false the first message shows.
    if (asked.changedElsewhere)
        why = tr("Unsaved changes to %1 were not saved over it: the post was changed on the service since.")
                  .arg(title);
    else if (!asked.savable)
        why = tr("Unsaved changes to %1 cannot be saved: %2").arg(title, asked.reason);
    else
        why = tr("Unsaved changes to %1 could not be saved: %2").arg(title, asked.reason);
    box_ = plainMessageBox(window_, QMessageBox::Warning, why);
    box_->setInformativeText(
        asked.savable
            ? tr("Save them as a new post, or copy them to paste them where you want. If you decide later, they "
                 "are kept on this computer, and the post shows them when you open it.")
            : tr("Copy them to paste them where you want. If you decide later, they are kept on this computer."));
    // Without a "Save as New Post" button saveAsNew_ is null, so no clicked button can match it.
    saveAsNew_ = asked.savable ? box_->addButton(tr("Save as New Post"), QMessageBox::AcceptRole) : nullptr;
    copy_ = box_->addButton(tr("Copy Text"), QMessageBox::ActionRole);
    later_ = box_->addButton(tr("Decide Later"), QMessageBox::RejectRole);
    // Return must not put the text anywhere: the default only keeps it.
    box_->setDefaultButton(qobject_cast<QPushButton *>(later_));
    box_->setEscapeButton(later_);
    // The buttons are captured as they are now; the connection ends with the box it is made on.
    answer_ = QObject::connect(box_, &QMessageBox::buttonClicked, box_,
                               [this, saveAsNew = saveAsNew_, copy = copy_,
                                chosen = std::move(chosen)](QAbstractButton *button) {
                                   // box_ is cleared before `chosen` runs, so the accessors
                                   // already return null and an ask() from inside `chosen` makes a
                                   // fresh box; any button other than the first two, or none,
                                   // means Choice::later.
                                   box_->deleteLater();
                                   box_.clear();
                                   // The last step: the recovery may let this question go.
                                   chosen(button && button == saveAsNew ? Choice::saveAsNewPost
                                          : button && button == copy    ? Choice::copy
                                                                        : Choice::later);
                               });
    showBesideTheWriting(box_);
}

void RecoveryQuestionBox::close()
{
    dismissUnanswered(box_, answer_);
}

QAbstractButton *RecoveryQuestionBox::saveAsNewPostButton() const { return box_ ? saveAsNew_ : nullptr; }
QAbstractButton *RecoveryQuestionBox::copyButton() const { return box_ ? copy_ : nullptr; }
QAbstractButton *RecoveryQuestionBox::laterButton() const { return box_ ? later_ : nullptr; }

} // namespace scrivo
