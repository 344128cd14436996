#pragma once

#include "Reactive/Scheduler.h"

#include <string>

namespace scrivo::rx {

// A serial background scheduler (one thread of its own, one task at a time)
// that lives until the process ends: it is never destroyed, so work queued
// during shutdown never meets a joined thread. Its thread bears `name`. Each
// of the program's queues is one of these, made once, thread-safely, through
// a function-local static:
//
//     rx::SchedulerPtr DraftsUplink::backgroundScheduler()
//     {
//         static const rx::SchedulerPtr scheduler = rx::makeProcessScheduler("drafts");
//         return scheduler;
//     }
SchedulerPtr makeProcessScheduler(const std::string &name);

} // namespace scrivo::rx
