#include "Shared/Leaving/SaveBeforeLogOut.h"

#include "Reactive/MainScheduler.h"
#include "Shared/Views/PlainMessageBox.h"

#include <QPushButton>
#include <QWidget>

namespace scrivo {

SaveBeforeLogOut::SaveBeforeLogOut(QWidget *parent, std::function<void()> logOut, Options options)
    : QObject(parent), parent_(parent), logOut_(std::move(logOut)), options_(std::move(options))
{
    if (!options_.timer)
        options_.timer = rx::mainScheduler();
}

void SaveBeforeLogOut::request()
{
    if (waiting_ || question_)
        return;
    switch (beforeLeaving()) {
    case BeforeLeaving::nothing:
        logOut_();
        return;
    case BeforeLeaving::question:
        ask();
        return;
    case BeforeLeaving::saves:
        break;
    }
    waiting_ = true;
    QPointer<SaveBeforeLogOut> self(this);
    // A slow service is asked about as a failed save is.
    wait_ = saveAllPendingWithin(options_.timer, options_.limit,
                                 SavesAnswers{[self](bool saved) {
                                                  if (self)
                                                      self->waitEnded(saved);
                                              },
                                              [self] {
                                                  if (self)
                                                      self->waitEnded(false);
                                              }});
}

void SaveBeforeLogOut::waitEnded(bool saved)
{
    // Whichever answer comes first decides.
    wait_.dispose();
    waiting_ = false;
    if (saved)
        // What was typed during the wait is on its way in turn.
        request();
    else
        ask();
}

void SaveBeforeLogOut::ask()
{
    question_ = plainMessageBox(parent_ ? parent_->window() : nullptr, QMessageBox::Warning,
                                tr("Your latest changes could not be saved."));
    question_->setInformativeText(
        ifLeftAnyway(tr("If you log out now, they are kept on this computer and saved when Scrivo next starts with "
                        "this account."),
                     tr("If you log out now, they are lost.")) +
        QLatin1Char(' ') + tr("If you stay, they remain in the editor and are saved again with your next change."));
    auto *logOut = question_->addButton(tr("Log Out Anyway"), QMessageBox::DestructiveRole);
    auto *stay = question_->addButton(tr("Stay"), QMessageBox::RejectRole);
    question_->setDefaultButton(stay);
    question_->setEscapeButton(stay);
    connect(question_, &QMessageBox::buttonClicked, this, [this, logOut](QAbstractButton *button) {
        question_.clear();
        if (button == logOut)
            logOut_();
    });
    question_->open();
}

} // namespace scrivo
