/*
 * Keeps tasks keyed by (due time, sequence), so they run in due order and in scheduling order on
 * ties. advanceBy runs them one by one, moving the virtual clock to each task's due time.
 */
#include "Reactive/VirtualScheduler.h"

namespace scrivo::rx {

void VirtualScheduler::schedule(Task task)
{
    scheduleAfter(Duration::zero(), std::move(task));
}

void VirtualScheduler::scheduleAfter(Duration delay, Task task)
{
    std::lock_guard lock(mutex_);
    // Negative delays are treated as zero, so nothing is ever due in the past.
    tasks_.emplace(std::make_pair(now_ + std::max(delay, Duration::zero()), nextSequence_++),
                   std::move(task));
}

Duration VirtualScheduler::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

void VirtualScheduler::advanceBy(Duration step)
{
    Duration target;
    {
        std::lock_guard lock(mutex_);
        target = now_ + step;
    }
    for (;;) {
        Task task;
        {
            std::lock_guard lock(mutex_);
            auto first = tasks_.begin();
            if (first == tasks_.end() || first->first.first > target) {
                now_ = target;
                return;
            }
            now_ = first->first.first;
            task = std::move(first->second);
            tasks_.erase(first);
        }
        // Runs unlocked, so a task can schedule more. For example, from now 0, advanceBy(100) runs
        // a task due at 50 that schedules a task after 30; that one, due at 80, runs in the same
        // call.
        task();
    }
}

std::size_t VirtualScheduler::pendingCount() const
{
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

} // namespace scrivo::rx
