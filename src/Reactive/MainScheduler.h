#pragma once

#include "Reactive/Scheduler.h"

#include <deque>
#include <mutex>

class QObject;
class QSocketNotifier;

namespace scrivo::rx {

// Runs work on the Qt main thread's event loop, always asynchronously, even
// when asked from the main thread itself. Tasks are handed over through our
// own mutex-guarded queue, and the event loop is woken through an eventfd
// that carries no payload. Qt's own cross-thread posting allocates the posted
// call on the sending thread and frees it on the main thread behind Qt's
// locks, which thread sanitizers cannot see; this hand-over they can.
class MainScheduler final : public Scheduler {
public:
    static std::shared_ptr<MainScheduler> instance();

    void schedule(Task task) override;
    void scheduleAfter(Duration delay, Task task) override;

    static bool isMainThread();

private:
    MainScheduler();
    void listen();
    void wake();
    void drain();

    std::mutex mutex_;
    std::deque<Task> queue_;
    bool drainPending_ = false;
    int wakeFd_ = -1;
    QObject *pump_ = nullptr;
    QSocketNotifier *notifier_ = nullptr; // main thread only
};

// The process's main-thread scheduler.
inline SchedulerPtr mainScheduler() { return MainScheduler::instance(); }

} // namespace scrivo::rx
