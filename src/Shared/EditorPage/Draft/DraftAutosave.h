#pragma once

#include "Reactive/Scheduler.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace scrivo {

// Decides when an editor's post is saved: once the author has paused for
// `pause` after a change, one save at a time (a change made while a save runs
// goes out after it, with the latest state), and at once when someone must not
// wait (the editor closes, the program quits, a publish needs the text on the
// service). A failed save is tried again on its own, after 3 s and then after
// waits that double up to a minute (sooner when the author pauses again or
// asks for it), and a save that has not ended within `attemptLimit` counts as
// failed, so that it does not hold the next one.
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

    static constexpr rx::Duration defaultAttemptLimit = std::chrono::seconds(30);

    static std::shared_ptr<DraftAutosave> create(rx::SchedulerPtr timers, rx::Duration pause, Save save,
                                                 rx::Duration attemptLimit = defaultAttemptLimit);

    // Called after every change of the state below (a save started or ended,
    // a retry planned, a change noted), on the same thread.
    void setListener(std::function<void()> listener) { listener_ = std::move(listener); }

    // The author changed something the service does not have yet: (re)starts the pause.
    void changed();
    // Like changed(), but the change goes out as soon as no save is running.
    void changedNow();
    // Saves what is pending now, without waiting for the pause. `done` gets
    // true once nothing is pending or running any more, false as soon as a
    // save fails. With nothing pending it is called at once.
    void saveNow(Done done);
    // Why saving is stopped for now. Each reason is lifted on its own:
    // saving goes on once none is left.
    enum class Suspension {
        conflict,          // the post was changed elsewhere; the author chooses
        refused,           // the service will not take the text as it is
        deleting,          // this editor is deleting the post
        deletingElsewhere, // a delete of the post sent elsewhere is unanswered
        sessionEnded,      // the account logged out: nothing more is sent
    };
    // Stops saving for `reason`; a change that was pending stays pending
    // for when the last reason is lifted.
    void suspend(Suspension reason);
    // Lifts `reason`; does nothing when saving was not stopped for it.
    void resume(Suspension reason);
    // Tries a failed save again now instead of at the planned time.
    void retryNow();
    // The save about to be reported failed, and the service asked for this
    // wait before the next try: the retry waits that long, and a pause of
    // the author's does not start a save before it.
    void waitBeforeNextTry(rx::Duration wait) { askedWait_ = wait; }
    // Stops saving for good (the post is gone from the service): what was
    // pending is dropped, a save still under way no longer counts, waiters
    // are told at once that nothing is left to save, and later changes are
    // ignored.
    void discard();

    bool hasPendingChange() const { return pending_; }
    bool isSaving() const { return saving_; }
    bool isSuspended() const { return suspensions_ != 0; }
    bool isSuspendedFor(Suspension reason) const { return (suspensions_ & bit(reason)) != 0; }
    bool isDiscarded() const { return discarded_; }
    // Failed saves since the last one that reached the service.
    int failuresInARow() const { return failures_; }
    // The last save ended because it took longer than the attempt limit.
    bool lastAttemptTimedOut() const { return timedOut_; }
    // How long after the last failure the next try starts (none without a failure).
    rx::Duration retryWait() const;
    // Counts the saves started, so that a save's late answer can tell
    // whether it is still the one waited for.
    std::uint64_t attempt() const { return attempt_; }
    // Something typed has not reached the service and would be saved.
    bool hasUnsavedWork() const { return !discarded_ && (saving_ || (pending_ && !isSuspended())); }

private:
    DraftAutosave(rx::SchedulerPtr timers, rx::Duration pause, Save save, rx::Duration attemptLimit);
    static unsigned bit(Suspension reason) { return 1u << static_cast<unsigned>(reason); }
    // Nothing may start: suspended for some reason, or discarded.
    bool stopped() const { return discarded_ || isSuspended(); }
    void startPause();
    void pauseEnded(std::uint64_t generation);
    void startIfDue();
    void finished(std::uint64_t attempt, bool saved, bool timedOut);
    void planRetry();
    void notifyWaiters(bool saved);
    void notifyListener();

    rx::SchedulerPtr timers_;
    rx::Duration pause_;
    Save save_;
    bool pending_ = false;   // a change not yet handed to a save
    bool due_ = false;       // ... and it should go out as soon as possible
    bool saving_ = false;
    unsigned suspensions_ = 0; // one bit per Suspension
    bool discarded_ = false;
    std::uint64_t generation_ = 0; // a timer of an older generation was superseded
    rx::Duration attemptLimit_;
    std::uint64_t attempt_ = 0;
    std::uint64_t retryGeneration_ = 0;
    int failures_ = 0;
    std::optional<rx::Duration> askedWait_; // until the next save starts
    bool timedOut_ = false;
    std::vector<Done> waiters_;
    std::function<void()> listener_;
};

} // namespace scrivo
