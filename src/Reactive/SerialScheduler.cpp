/*
 * Runs tasks on one owned thread. schedule and scheduleAfter push timed entries under the mutex
 * and wake that thread. run takes the earliest due entry and runs it with the lock released.
 * Destruction sets stopping_, so run exits after any task in progress, and tasks still queued
 * never run.
 */
#include "Reactive/SerialScheduler.h"

#include "Reactive/ThreadName.h"

namespace scrivo::rx {

// thread_ is the last member, so the mutex, queue and flags already exist when run() starts.
SerialScheduler::SerialScheduler(const std::string &name) : thread_([this] { run(); })
{
    if (!name.empty())
        nameThread(thread_, name);
}

SerialScheduler::~SerialScheduler()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        // Joining from a task on its own thread would wait on itself, so that thread is detached
        // instead.
        if (isCurrent())
            thread_.detach();
        else
            thread_.join();
    }
}

void SerialScheduler::schedule(Task task)
{
    scheduleAfter(Duration::zero(), std::move(task));
}

void SerialScheduler::scheduleAfter(Duration delay, Task task)
{
    {
        std::lock_guard lock(mutex_);
        queue_.push(Entry{Clock::now() + delay, nextSequence_++, std::move(task)});
    }
    wake_.notify_one();
}

bool SerialScheduler::isCurrent() const
{
    return std::this_thread::get_id() == thread_.get_id();
}

void SerialScheduler::run()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (queue_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const auto due = queue_.top().due;
        if (due > Clock::now()) {
            // After any wake-up the loop checks everything again. A task queued meanwhile may be
            // due earlier, or stopping_ may be set.
            wake_.wait_until(lock, due);
            continue;
        }
        Task task = std::move(const_cast<Entry &>(queue_.top()).task);
        queue_.pop();
        // Unlocked while the task runs, so the task can queue more work itself.
        lock.unlock();
        task();
        task = nullptr; // release captures before taking the lock again
        lock.lock();
    }
}

} // namespace scrivo::rx
