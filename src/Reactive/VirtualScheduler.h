#pragma once

#include "Reactive/Scheduler.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace scrivo::rx {

// A scheduler on a virtual clock for tests: nothing runs until the test
// advances the clock, so delays and debouncing are tested without sleeping.
class VirtualScheduler final : public Scheduler {
public:
    void schedule(Task task) override;
    void scheduleAfter(Duration delay, Task task) override;

    Duration now() const;
    // Runs every task due up to now + step, in due order, moving the clock to
    // each task's due time as it runs.
    void advanceBy(Duration step);
    // Runs everything due now (also tasks those tasks schedule for now).
    void runDue() { advanceBy(Duration::zero()); }
    std::size_t pendingCount() const;

private:
    mutable std::mutex mutex_;
    Duration now_{0};
    std::uint64_t nextSequence_ = 0;
    std::map<std::pair<Duration, std::uint64_t>, Task> tasks_;
};

} // namespace scrivo::rx
