#pragma once

#include "Reactive/Scheduler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace scrivo {

// Decides when an editor's post is saved: once the author has paused for
// `pause` after a change, one save at a time (a change made while a save runs
// goes out after it, with the latest state), again after a failed save as soon
// as the next pause ends, and at once when someone must not wait (the editor
// closes, the program quits, a publish needs the text on the service).
//
// The save itself is injected, so the timing can be tested on a virtual clock.
// Single-threaded: every call, the timers and the completion of the save run
// on one thread (the main thread in the program).
class DraftAutosave : public std::enable_shared_from_this<DraftAutosave> {
public:
    // Whether the work that was waited for reached the service.
    using Done = std::function<void(bool saved)>;
    // Starts one save of the latest state and calls its argument exactly once
    // when that save has ended, on the same thread.
    using Save = std::function<void(Done)>;

    static std::shared_ptr<DraftAutosave> create(rx::SchedulerPtr timers, rx::Duration pause, Save save);

    // The author changed something the service does not have yet: (re)starts the pause.
    void changed();
    // Like changed(), but the change goes out as soon as no save is running.
    void changedNow();
    // Saves what is pending now, without waiting for the pause. `done` gets
    // true once nothing is pending or running any more, false as soon as a
    // save fails. With nothing pending it is called at once.
    void saveNow(Done done);
    // Stops saving (the post is being deleted, or must not be written over);
    // a change that was pending stays pending for resume().
    void suspend();
    void resume();
    // Stops saving for good (the post is gone from the service): what was
    // pending is dropped, a save still under way no longer counts, waiters
    // are told at once that nothing is left to save, and later changes are
    // ignored.
    void discard();

    bool hasPendingChange() const { return pending_; }
    bool isSaving() const { return saving_; }
    bool isSuspended() const { return suspended_; }
    bool isDiscarded() const { return discarded_; }
    // Something typed has not reached the service and would be saved.
    bool hasUnsavedWork() const { return !discarded_ && (saving_ || (pending_ && !suspended_)); }

private:
    DraftAutosave(rx::SchedulerPtr timers, rx::Duration pause, Save save);
    void startPause();
    void pauseEnded(std::uint64_t generation);
    void startIfDue();
    void finished(bool saved);
    void notifyWaiters(bool saved);

    rx::SchedulerPtr timers_;
    rx::Duration pause_;
    Save save_;
    bool pending_ = false;   // a change not yet handed to a save
    bool due_ = false;       // ... and it should go out as soon as possible
    bool saving_ = false;
    bool suspended_ = false;
    bool discarded_ = false;
    std::uint64_t generation_ = 0; // a timer of an older generation was superseded
    std::vector<Done> waiters_;
};

} // namespace scrivo
