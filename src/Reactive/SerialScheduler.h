#pragma once

#include "Reactive/Scheduler.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

namespace scrivo::rx {

// One thread of its own running tasks one at a time, in the order they fall due
// (FIFO among tasks due at the same time).
class SerialScheduler final : public Scheduler {
public:
    // `name` is the thread's, as a debugger and /proc show it.
    explicit SerialScheduler(const std::string &name = {});
    ~SerialScheduler() override;

    SerialScheduler(const SerialScheduler &) = delete;
    SerialScheduler &operator=(const SerialScheduler &) = delete;

    void schedule(Task task) override;
    void scheduleAfter(Duration delay, Task task) override;

    // True when called from this scheduler's own thread.
    bool isCurrent() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        Clock::time_point due;
        std::uint64_t sequence;
        Task task;
    };
    struct Later {
        bool operator()(const Entry &a, const Entry &b) const
        {
            return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
        }
    };

    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::priority_queue<Entry, std::vector<Entry>, Later> queue_;
    std::uint64_t nextSequence_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace scrivo::rx
