#pragma once

#include "Reactive/Disposable.h"
#include "Reactive/Scheduler.h"
#include "Shared/Leaving/LeavingQuestion.h"
#include "Shared/Leaving/SaveAllWithin.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>

class QWidget;

namespace scrivo {

// Holds the main window open while an editor's change is still on its way to
// the service: closing it (which quits the program) first saves what is
// pending in every editor and waits for the answers, up to `limit`. When a
// save fails the author is asked whether to quit anyway; staying keeps the
// window, the editor and its text as they are. When the time runs out with a
// save still on its way (a slow service, not a failed save), the author is
// told so and may wait for it (the window closes once it has arrived) or
// quit at once. Text whose saving has stopped until the author chooses (the
// post changed elsewhere, or refused by the service) is asked about as a
// failed save is.
class SaveBeforeQuit final : public QObject {
    Q_OBJECT
public:
    struct Options {
        rx::SchedulerPtr timer; // default: the main scheduler
        std::chrono::milliseconds limit = leavingLimit;
        // default: a box over the window, its topmost alert
        std::shared_ptr<LeavingQuestion> question;
    };

    SaveBeforeQuit(QWidget *window, Options options);
    explicit SaveBeforeQuit(QWidget *window) : SaveBeforeQuit(window, Options{}) {}

    // The program is told to end (a signal, the session ending): the same
    // wait for the editors' saves, counted from now whatever was waited for
    // before, then the program quits whatever came of them; the journal
    // keeps what the service did not take.
    void quitWithoutAsking();

    // Waiting for the editors' saves before closing.
    bool isWaiting() const { return waiting_; }
    // The "quit anyway?" question is open.
    bool isAsking() const { return options_.question->isOpen(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Closes, waits for the saves or asks, as `first` needs.
    void seeTo(BeforeLeaving first);
    void waitForSaves();
    void savesEnded(bool saved);
    void timeRanOut();
    // `slow`: a save is still on its way; otherwise one failed.
    void ask(bool slow);
    void closeForGood();

    QPointer<QWidget> window_;
    Options options_;
    bool waiting_ = false;
    bool closing_ = false;
    bool quittingForGood_ = false;
    // The wait under way; a new one drops the answers of the one before.
    rx::Disposable wait_;
};

} // namespace scrivo
