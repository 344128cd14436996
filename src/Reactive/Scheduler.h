#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace scrivo::rx {

using Duration = std::chrono::milliseconds;
using Task = std::function<void()>;

// Runs work somewhere: a thread of its own, the Qt event loop, or a virtual clock.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual void schedule(Task task) = 0;
    virtual void scheduleAfter(Duration delay, Task task) = 0;
};

using SchedulerPtr = std::shared_ptr<Scheduler>;

} // namespace scrivo::rx
