/*
 * Schedules the saves of a changed post. A change marks work pending and starts a pause timer;
 * when the timer of the current generation ends, or a caller asks for the work now, it becomes
 * due, and only one injected save runs at a time. Every later change, forced save, suspension or
 * discard bumps the generation, so any timer started before it is ignored when it fires. Waiters
 * from saveNow are told true once nothing unsaved is left and false as soon as a save fails.
 * Timers and save completions hold only a weak reference, so they do nothing once the object is
 * gone.
 */
#include "Shared/EditorPage/DraftAutosave.h"

#include <utility>

namespace scrivo {

std::shared_ptr<DraftAutosave> DraftAutosave::create(rx::SchedulerPtr timers, rx::Duration pause, Save save)
{
    // The constructor is private, so make_shared cannot reach it. The result must be owned by a
    // shared_ptr, because weak_from_this is used when timers and saves start.
    return std::shared_ptr<DraftAutosave>(new DraftAutosave(std::move(timers), pause, std::move(save)));
}

DraftAutosave::DraftAutosave(rx::SchedulerPtr timers, rx::Duration pause, Save save)
    : timers_(std::move(timers)), pause_(pause), save_(std::move(save))
{
}

void DraftAutosave::changed()
{
    pending_ = true;
    due_ = false;
    if (!suspended_)
        startPause();
}

void DraftAutosave::changedNow()
{
    pending_ = true;
    due_ = true;
    // Drops any pause timer still running, since this change is already due.
    ++generation_;
    startIfDue();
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
    // With a save running and nothing pending, the waiter is only stored; finished() answers it.
    if (pending_) {
        due_ = true;
        ++generation_;
        startIfDue();
    }
}

void DraftAutosave::suspend()
{
    suspended_ = true;
    ++generation_;
    // Pending work of a suspended autosave no longer counts as unsaved, so waiters are answered
    // now unless a save is running, in which case finished() answers them.
    if (!saving_)
        notifyWaiters(true);
}

void DraftAutosave::resume()
{
    if (discarded_)
        return;
    suspended_ = false;
    // A change still inside its pause gets a whole new pause; work that was already due goes out
    // at once.
    if (pending_ && !due_)
        startPause();
    else
        startIfDue();
}

void DraftAutosave::discard()
{
    discarded_ = true;
    suspended_ = true;
    pending_ = false;
    due_ = false;
    ++generation_;
    // A save still running ends in finished(), which returns early for a discarded autosave, so
    // these waiters are answered only here.
    notifyWaiters(true);
}

void DraftAutosave::startPause()
{
    // Example: changed() twice starts timers of generation 1 and 2; when the first fires,
    // generation_ is 2, so pauseEnded ignores it.
    const auto generation = ++generation_;
    std::weak_ptr<DraftAutosave> weak = weak_from_this();
    timers_->scheduleAfter(pause_, [weak, generation] {
        if (auto self = weak.lock())
            self->pauseEnded(generation);
    });
}

void DraftAutosave::pauseEnded(std::uint64_t generation)
{
    if (generation != generation_ || suspended_)
        return;
    due_ = true;
    startIfDue();
}

void DraftAutosave::startIfDue()
{
    if (saving_ || suspended_ || !pending_ || !due_)
        return;
    // Flags are cleared before the save starts, so a change made during it sets pending_ again and
    // goes out after it.
    saving_ = true;
    pending_ = false;
    due_ = false;
    std::weak_ptr<DraftAutosave> weak = weak_from_this();
    save_([weak](bool saved) {
        if (auto self = weak.lock())
            self->finished(saved);
    });
}

void DraftAutosave::finished(bool saved)
{
    saving_ = false;
    if (discarded_)
        return;
    if (!saved) {
        // What that save carried is not on the service: it goes out with the
        // next pause, or when someone asks for it now.
        pending_ = true;
        due_ = false;
        notifyWaiters(false);
        return;
    }
    // A change made during the save would wait for its pause; with callers waiting on saveNow it
    // goes out at once instead.
    if (pending_ && !waiters_.empty())
        due_ = true;
    startIfDue();
    // If startIfDue began another save, work is still unsaved and waiters keep waiting for it.
    if (!hasUnsavedWork())
        notifyWaiters(true);
}

void DraftAutosave::notifyWaiters(bool saved)
{
    // The list is emptied before the calls, so a waiter that calls saveNow again lands in the new
    // list rather than this loop.
    auto waiters = std::exchange(waiters_, {});
    for (auto &waiter : waiters)
        waiter(saved);
}

} // namespace scrivo
