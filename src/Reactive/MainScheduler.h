#pragma once

#include "Reactive/Scheduler.h"

#include <deque>
#include <mutex>

class QObject;

namespace scrivo::rx {

// Runs work on the Qt main thread's event loop, always asynchronously, even
// when asked from the main thread itself. Tasks are handed over through our
// own mutex-guarded queue; the event loop is only woken to drain it, so the
// hand-over is visible to thread sanitizers.
class MainScheduler final : public Scheduler {
public:
    static std::shared_ptr<MainScheduler> instance();

    void schedule(Task task) override;
    void scheduleAfter(Duration delay, Task task) override;

    static bool isMainThread();

private:
    MainScheduler();
    void drain();

    std::mutex mutex_;
    std::deque<Task> queue_;
    bool drainPending_ = false;
    QObject *pump_ = nullptr;
};

// The process's main-thread scheduler.
inline SchedulerPtr mainScheduler() { return MainScheduler::instance(); }

} // namespace scrivo::rx
