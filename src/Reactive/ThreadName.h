#pragma once

#include <string>
#include <thread>

namespace scrivo::rx {

// Gives `thread` the name a debugger, `top -H` and /proc/<pid>/task show for
// it (its first 15 bytes). Named by the thread that started it, right after
// the start (a queue's thread before its first task is queued); unnamed, a
// thread shows the name of whichever thread started it.
void nameThread(std::thread &thread, const std::string &name);

} // namespace scrivo::rx
