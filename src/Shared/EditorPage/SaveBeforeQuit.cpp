/*
 * Holds a window's close until the editors' pending saves finish. A close with unsaved changes is
 * ignored and saveAllPendingWithin runs: success closes the window, and failure asks whether to
 * quit anyway or stay. quitWithoutAsking skips that question and ends the whole program once the
 * window closes. closing_ lets closeForGood's own close pass the filter, and attempt_ makes only
 * the latest wait's answer count.
 */
#include "Shared/EditorPage/SaveBeforeQuit.h"

#include "Reactive/MainScheduler.h"
#include "Shared/EditorPage/EditorPageStore.h"
#include "Shared/EditorPage/SaveAllWithin.h"
#include "Shared/Views/PlainMessageBox.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPushButton>
#include <QWidget>

namespace scrivo {

SaveBeforeQuit::SaveBeforeQuit(QWidget *window, Options options)
    : QObject(window), window_(window), options_(std::move(options))
{
    if (!options_.timer)
        options_.timer = rx::mainScheduler();
    window->installEventFilter(this);
}

bool SaveBeforeQuit::eventFilter(QObject *watched, QEvent *event)
{
    // Only this window's closes are held, and never the one closeForGood sends itself.
    if (watched != window_ || event->type() != QEvent::Close || closing_)
        return QObject::eventFilter(watched, event);
    if (!EditorPageStore::anyUnsavedChanges())
        return false;
    event->ignore();
    // A second close while a wait or the question is up is swallowed without starting another
    // wait.
    if (!waiting_ && !question_)
        waitForSaves();
    return true;
}

void SaveBeforeQuit::quitWithoutAsking()
{
    if (quittingForGood_)
        return;
    quittingForGood_ = true;
    if (question_)
        question_->close();
    if (!EditorPageStore::anyUnsavedChanges()) {
        closeForGood();
        return;
    }
    if (!waiting_)
        waitForSaves();
}

void SaveBeforeQuit::waitForSaves()
{
    waiting_ = true;
    // Each wait gets a new number, and waitEnded drops the answer of any older one.
    const auto attempt = ++attempt_;
    QPointer<SaveBeforeQuit> self(this);
    // The QPointer lets an answer that comes after this object is gone do nothing.
    saveAllPendingWithin(options_.timer, options_.limit, [self, attempt](bool saved) {
        if (self)
            self->waitEnded(attempt, saved);
    });
}

void SaveBeforeQuit::waitEnded(std::uint64_t attempt, bool saved)
{
    if (attempt != attempt_ || !waiting_)
        return;
    waiting_ = false;
    // Once quitWithoutAsking was called, a failed or timed-out save still closes, with no
    // question.
    if (saved || quittingForGood_) {
        closeForGood();
        return;
    }
    question_ = plainMessageBox(window_, QMessageBox::Warning, tr("Your latest changes could not be saved."));
    question_->setInformativeText(
        tr("If you quit now, they are kept on this computer and saved when Scrivo starts again. If you stay, they "
           "remain in the editor and are saved again with your next change."));
    auto *quit = question_->addButton(tr("Quit Anyway"), QMessageBox::DestructiveRole);
    auto *stay = question_->addButton(tr("Stay"), QMessageBox::RejectRole);
    question_->setDefaultButton(stay);
    question_->setEscapeButton(stay);
    connect(question_, &QMessageBox::buttonClicked, this, [this, quit](QAbstractButton *button) {
        question_.clear();
        if (button == quit)
            closeForGood();
    });
    question_->open();
}

void SaveBeforeQuit::closeForGood()
{
    if (!window_)
        return;
    closing_ = true;
    window_->close();
    closing_ = false;
    // Other windows (the settings) must not keep a program that was told to end.
    if (quittingForGood_)
        QCoreApplication::quit();
}

} // namespace scrivo
