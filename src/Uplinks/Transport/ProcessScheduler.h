#pragma once

#include "Reactive/Scheduler.h"

#include <string>

namespace scrivo {

// A serial background scheduler (one thread of its own, one task at a time)
// that lives until the process ends: it is never destroyed, so work queued
// during shutdown never meets a joined thread. A client creates its own once,
// thread-safely, through a function-local static:
//
//     rx::SchedulerPtr DraftsUplink::backgroundScheduler()
//     {
//         static const rx::SchedulerPtr scheduler = makeProcessScheduler("drafts");
//         return scheduler;
//     }
rx::SchedulerPtr makeProcessScheduler(const std::string &name);

} // namespace scrivo
