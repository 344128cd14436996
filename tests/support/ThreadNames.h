#pragma once

#include <pthread.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace scrivo::testing {

// The name of the calling thread, as a debugger shows it.
inline std::string currentThreadName()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// The names of this process's threads, as /proc shows them; a thread that
// ends meanwhile is left out.
inline std::vector<std::string> threadNames()
{
    std::vector<std::string> names;
    std::error_code failure;
    for (std::filesystem::directory_iterator task("/proc/self/task", failure), end; !failure && task != end;
         task.increment(failure)) {
        std::ifstream comm(task->path() / "comm");
        std::string name;
        if (std::getline(comm, name))
            names.push_back(name);
    }
    return names;
}

} // namespace scrivo::testing
