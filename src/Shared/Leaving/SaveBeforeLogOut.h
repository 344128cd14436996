#pragma once

#include "Reactive/Disposable.h"
#include "Reactive/Scheduler.h"
#include "Shared/Leaving/LeavingQuestion.h"
#include "Shared/Leaving/SaveAllWithin.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

class QWidget;

namespace scrivo {

// Logging out while an editor's change is still on its way to the service:
// what every editor holds is saved first (for at most `limit`), and only then
// does the log-out go ahead. When a save fails or the time runs out, or text
// waits for the author's choice (changed elsewhere, refused), the author is
// asked, as when quitting, whether to log out anyway (the text stays on this
// computer, in the journal, where there is one) or stay.
class SaveBeforeLogOut final : public QObject {
    Q_OBJECT
public:
    struct Options {
        rx::SchedulerPtr timer; // default: the main scheduler
        std::chrono::milliseconds limit = leavingLimit;
        // default: a box over the parent's window
        std::shared_ptr<LeavingQuestion> question;
    };

    SaveBeforeLogOut(QWidget *parent, std::function<void()> logOut, Options options);
    SaveBeforeLogOut(QWidget *parent, std::function<void()> logOut)
        : SaveBeforeLogOut(parent, std::move(logOut), Options{})
    {
    }

    // The author confirmed the log-out.
    void request();
    bool isWaiting() const { return waiting_; }
    // The "log out anyway?" question is open.
    bool isAsking() const { return options_.question->isOpen(); }

private:
    void waitEnded(bool saved);
    // Whether to log out anyway, with text the service does not have.
    void ask();

    std::function<void()> logOut_;
    Options options_;
    bool waiting_ = false;
    rx::Disposable wait_;
};

} // namespace scrivo
