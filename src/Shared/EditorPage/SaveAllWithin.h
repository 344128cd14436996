#pragma once

#include "Reactive/Scheduler.h"

#include <chrono>
#include <functional>

namespace scrivo {

// How long leaving (quit, log-out, a signal to end, the desktop session's
// end) waits for the editors' saves before the journal keeps the rest.
inline constexpr std::chrono::milliseconds leavingLimit = std::chrono::seconds(5);

// Saves what every editor holds now, without waiting for the typing pause,
// and calls `done` once, on the main thread: true when everything reached
// the service, false as soon as a save failed or `limit` passed first (what
// was not sent stays in the editors and in the journal).
void saveAllPendingWithin(const rx::SchedulerPtr &timer, std::chrono::milliseconds limit,
                          std::function<void(bool saved)> done);

} // namespace scrivo
