/*
 * Runs the save state machine: changed() starts a pause timer, pauseEnded() marks the change due,
 * and startIfDue() hands it to the injected save while arming an attempt-limit timer. finished()
 * takes whichever comes first, the save's answer or that timer, matched by attempt number. A
 * failure puts the change back as pending and plans a retry. Pause timers carry a generation
 * number, so one superseded by a later change, suspension or discard does nothing when it fires.
 * Callbacks hold only a weak pointer, so a destroyed autosave ignores late timers and answers.
 */
#include "Shared/EditorPage/Draft/DraftAutosave.h"

#include "Shared/EditorPage/Draft/SaveOutcome.h"

#include <utility>

namespace scrivo {

std::shared_ptr<DraftAutosave> DraftAutosave::create(rx::SchedulerPtr timers, rx::Duration pause, Save save,
                                                     rx::Duration attemptLimit)
{
    // The constructor is private, so make_shared cannot reach it; the shared_ptr is what
    // weak_from_this() in the timers relies on.
    return std::shared_ptr<DraftAutosave>(
        new DraftAutosave(std::move(timers), pause, std::move(save), attemptLimit));
}

DraftAutosave::DraftAutosave(rx::SchedulerPtr timers, rx::Duration pause, Save save, rx::Duration attemptLimit)
    : timers_(std::move(timers)), pause_(pause), save_(std::move(save)), attemptLimit_(attemptLimit)
{
}

rx::Duration DraftAutosave::retryWait() const
{
    if (failures_ == 0)
        return rx::Duration::zero();
    // A wait the service asked for replaces the doubling delay.
    if (askedWait_)
        return *askedWait_;
    return std::chrono::duration_cast<rx::Duration>(retryDelay(failures_));
}

void DraftAutosave::changed()
{
    // Each call restarts the pause, voiding the earlier timer by generation; the listener hears
    // only the change that made work pending.
    const bool wasPending = pending_;
    pending_ = true;
    due_ = false;
    if (!stopped())
        startPause();
    if (!wasPending)
        notifyListener();
}

void DraftAutosave::changedNow()
{
    pending_ = true;
    due_ = true;
    ++generation_;
    startIfDue();
    notifyListener();
}

void DraftAutosave::saveNow(Done done)
{
    if (!hasUnsavedWork()) {
        if (done)
            done(true);
        return;
    }
    if (done)
        waiters_.push_back(std::move(done));
    // With only a save running, finished() tells the waiter when it ends.
    if (pending_) {
        due_ = true;
        ++generation_;
        startIfDue();
    }
}

void DraftAutosave::suspend(Suspension reason)
{
    suspensions_ |= bit(reason);
    ++generation_;
    // With no save running, the held change no longer counts as unsaved, so waiters get true at
    // once; otherwise finished() tells them.
    if (!saving_)
        notifyWaiters(true);
    notifyListener();
}

void DraftAutosave::resume(Suspension reason)
{
    if (!isSuspendedFor(reason))
        return;
    suspensions_ &= ~bit(reason);
    if (stopped()) {
        notifyListener();
        return;
    }
    // A change still in its pause restarts the pause; a due one goes out now.
    if (pending_ && !due_)
        startPause();
    else
        startIfDue();
    notifyListener();
}

void DraftAutosave::retryNow()
{
    if (!pending_ || stopped())
        return;
    due_ = true;
    ++generation_;
    startIfDue();
}

void DraftAutosave::discard()
{
    discarded_ = true;
    pending_ = false;
    due_ = false;
    ++generation_;
    notifyWaiters(true);
    notifyListener();
}

void DraftAutosave::startPause()
{
    const auto generation = ++generation_;
    std::weak_ptr<DraftAutosave> weak = weak_from_this();
    timers_->scheduleAfter(pause_, [weak, generation] {
        if (auto self = weak.lock())
            self->pauseEnded(generation);
    });
}

void DraftAutosave::pauseEnded(std::uint64_t generation)
{
    if (generation != generation_ || stopped())
        return;
    // The service asked to be left alone until the planned try.
    if (askedWait_ && failures_ > 0)
        return;
    due_ = true;
    startIfDue();
}

void DraftAutosave::startIfDue()
{
    if (saving_ || stopped() || !pending_ || !due_)
        return;
    saving_ = true;
    // Clearing pending before the save means a change made during it sets pending again and goes
    // out afterwards.
    pending_ = false;
    due_ = false;
    askedWait_.reset();
    const auto attempt = ++attempt_;
    std::weak_ptr<DraftAutosave> weak = weak_from_this();
    // A save that hangs must not hold every later one: past the limit it
    // counts as failed, and what it would have answered no longer counts.
    timers_->scheduleAfter(attemptLimit_, [weak, attempt] {
        if (auto self = weak.lock())
            self->finished(attempt, false, true);
    });
    notifyListener();
    save_([weak, attempt](bool saved) {
        if (auto self = weak.lock())
            self->finished(attempt, saved, false);
    });
}

void DraftAutosave::finished(std::uint64_t attempt, bool saved, bool timedOut)
{
    // A stale answer is dropped: e.g. attempt 3 timed out and attempt 4 started, so attempt 3's
    // answer no longer matches; a timer after the answer finds saving_ false.
    if (attempt != attempt_ || !saving_)
        return;
    saving_ = false;
    if (discarded_)
        return;
    timedOut_ = timedOut;
    if (!saved) {
        // What that save carried is not on the service: it goes out again on
        // its own after a wait, with the next pause, or when someone asks.
        ++failures_;
        pending_ = true;
        due_ = false;
        planRetry();
        notifyWaiters(false);
        notifyListener();
        return;
    }
    failures_ = 0;
    // Someone is waiting, so a change made during the save skips its pause.
    if (pending_ && !waiters_.empty())
        due_ = true;
    startIfDue();
    if (!hasUnsavedWork())
        notifyWaiters(true);
    notifyListener();
}

void DraftAutosave::planRetry()
{
    const auto generation = ++retryGeneration_;
    std::weak_ptr<DraftAutosave> weak = weak_from_this();
    timers_->scheduleAfter(retryWait(), [weak, generation] {
        auto self = weak.lock();
        // A newer retry plan, or a save that succeeded since, voids this one.
        if (!self || generation != self->retryGeneration_ || self->failures_ == 0)
            return;
        self->retryNow();
    });
}

void DraftAutosave::notifyListener()
{
    if (listener_)
        listener_();
}

void DraftAutosave::notifyWaiters(bool saved)
{
    // The list is swapped out first, so a waiter that calls saveNow() lands in a fresh list.
    auto waiters = std::exchange(waiters_, {});
    for (auto &waiter : waiters)
        waiter(saved);
}

} // namespace scrivo
