/*
 * Lets a log-out go ahead only once what every editor holds is on the service, or once the author
 * has chosen to leave without it. request() checks beforeLeaving(): with nothing pending it logs
 * out at once, with text held back it asks, and with saves pending it starts a wait through
 * saveAllPendingWithin. Both of that wait's answers end in waitEnded(), which checks again after a
 * save or asks after a failure or timeout. waiting_ and the open question stop a second request
 * from starting another wait or question.
 */
#include "Shared/Leaving/SaveBeforeLogOut.h"

#include "Reactive/MainScheduler.h"
#include "Shared/Leaving/LeavingQuestionBox.h"

#include <QWidget>

namespace scrivo {

SaveBeforeLogOut::SaveBeforeLogOut(QWidget *parent, std::function<void()> logOut, Options options)
    : QObject(parent), logOut_(std::move(logOut)), options_(std::move(options))
{
    // Options left empty fall back to the main scheduler and a box over the parent, so the
    // two-argument constructor works on its own.
    if (!options_.timer)
        options_.timer = rx::mainScheduler();
    if (!options_.question)
        options_.question = std::make_shared<LeavingQuestionBox>(parent);
}

void SaveBeforeLogOut::request()
{
    // A repeated log-out click during a wait or an open question is dropped rather than starting a
    // second one.
    if (waiting_ || isAsking())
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
                                                  // The QPointer check drops an answer that arrives
                                                  // after this object was destroyed.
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
    // Cleared before request() is called again, since request() returns at once while waiting_ is
    // set.
    waiting_ = false;
    if (saved)
        // What was typed during the wait is on its way in turn.
        request();
    else
        ask();
}

void SaveBeforeLogOut::ask()
{
    LeavingQuestion::Words words;
    words.text = tr("Your latest changes could not be saved.");
    words.informativeText =
        ifLeftAnyway(tr("If you log out now, they are kept on this computer and saved when Scrivo next starts with "
                        "this account."),
                     tr("If you log out now, they are lost.")) +
        QLatin1Char(' ') + tr("If you stay, they remain in the editor and are saved again with your next change.");
    words.leave = tr("Log Out Anyway");
    words.stay = tr("Stay");
    QPointer<SaveBeforeLogOut> self(this);
    options_.question->ask(words, [self](bool logOut) {
        // Logs out only on "Log Out Anyway"; "Stay" leaves the text in the editor and does nothing
        // further.
        if (self && logOut)
            self->logOut_();
    });
}

} // namespace scrivo
