#include "Reactive/ProcessScheduler.h"

#include "Reactive/SerialScheduler.h"

#include <memory>
#include <mutex>
#include <vector>

namespace scrivo::rx {

SchedulerPtr makeProcessScheduler(const std::string &name)
{
    // Kept here for the life of the process; the registry itself is never
    // destroyed, so neither are the schedulers.
    static auto *mutex = new std::mutex;
    static auto *kept = new std::vector<SchedulerPtr>;
    auto scheduler = std::make_shared<SerialScheduler>(name);
    std::lock_guard lock(*mutex);
    kept->push_back(scheduler);
    return scheduler;
}

} // namespace scrivo::rx
