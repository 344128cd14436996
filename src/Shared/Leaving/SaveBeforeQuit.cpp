#include "Shared/Leaving/SaveBeforeQuit.h"

#include "Reactive/MainScheduler.h"
#include "Shared/Leaving/LeavingQuestionBox.h"
#include "Shared/Leaving/SaveAllWithin.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>

namespace scrivo {

SaveBeforeQuit::SaveBeforeQuit(QWidget *window, Options options)
    : QObject(window), window_(window), options_(std::move(options))
{
    if (!options_.timer)
        options_.timer = rx::mainScheduler();
    if (!options_.question)
        options_.question = std::make_shared<LeavingQuestionBox>(window);
    window->installEventFilter(this);
}

bool SaveBeforeQuit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != window_ || event->type() != QEvent::Close || closing_)
        return QObject::eventFilter(watched, event);
    const BeforeLeaving first = beforeLeaving();
    if (first == BeforeLeaving::nothing)
        return false;
    event->ignore();
    if (!waiting_ && !isAsking())
        seeTo(first);
    return true;
}

void SaveBeforeQuit::seeTo(BeforeLeaving first)
{
    switch (first) {
    case BeforeLeaving::nothing:
        closeForGood();
        break;
    case BeforeLeaving::saves:
        waitForSaves();
        break;
    case BeforeLeaving::question:
        // Text held back until the author chooses is asked about as a
        // failed save is.
        ask(false);
        break;
    }
}

void SaveBeforeQuit::quitWithoutAsking()
{
    if (quittingForGood_)
        return;
    quittingForGood_ = true;
    // Nobody may be there to answer it.
    options_.question->close();
    if (beforeLeaving() != BeforeLeaving::saves) {
        closeForGood();
        return;
    }
    // A wait already under way may have begun long ago (the author chose to
    // wait for a slow service): the limit runs from now.
    waitForSaves();
}

void SaveBeforeQuit::waitForSaves()
{
    waiting_ = true;
    wait_.dispose();
    QPointer<SaveBeforeQuit> self(this);
    wait_ = saveAllPendingWithin(options_.timer, options_.limit,
                                 SavesAnswers{[self](bool saved) {
                                                  if (self)
                                                      self->savesEnded(saved);
                                              },
                                              [self] {
                                                  if (self)
                                                      self->timeRanOut();
                                              }});
}

void SaveBeforeQuit::savesEnded(bool saved)
{
    if (!waiting_)
        return;
    waiting_ = false;
    // The save the author chose to wait for has ended: its outcome decides.
    options_.question->close();
    // Told to end, nobody may be there to answer: the journal keeps the rest.
    if (quittingForGood_)
        closeForGood();
    else if (!saved)
        ask(false);
    else
        // What was typed during the wait is on its way in turn.
        seeTo(beforeLeaving());
}

void SaveBeforeQuit::timeRanOut()
{
    if (!waiting_ || isAsking())
        return;
    const BeforeLeaving first = quittingForGood_ ? BeforeLeaving::nothing : beforeLeaving();
    if (first != BeforeLeaving::saves) {
        waiting_ = false;
        seeTo(first);
        return;
    }
    // Nothing has failed: the service is slow. The wait goes on behind the
    // question.
    ask(true);
}

void SaveBeforeQuit::ask(bool slow)
{
    const QString leftAnyway = ifLeftAnyway(
        tr("If you quit now, they are kept on this computer and saved when Scrivo starts again."),
        tr("If you quit now, they are lost."));
    LeavingQuestion::Words words;
    words.text = slow ? tr("Your latest changes are still being saved.") : tr("Your latest changes could not be saved.");
    words.informativeText =
        slow ? tr("The service has not answered yet. If you wait, the window closes once they are saved.") +
                   QLatin1Char(' ') + leftAnyway
             : leftAnyway + QLatin1Char(' ') + tr("If you stay, they remain in the editor, and saving them is tried again.");
    words.leave = tr("Quit Anyway");
    words.stay = slow ? tr("Wait") : tr("Stay");
    words.slow = slow;
    QPointer<SaveBeforeQuit> self(this);
    options_.question->ask(words, [self](bool quit) {
        if (!self || !quit)
            return;
        self->waiting_ = false;
        self->closeForGood();
    });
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
