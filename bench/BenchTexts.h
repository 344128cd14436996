#pragma once

// The texts the benchmarks measure on.

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace scrivo::bench {

// The CommonMark specification's text, from the file SCRIVO_COMMONMARK_SPEC
// names (scripts/bench fetches it with npm); the program ends when it is
// missing, as no figure would mean anything without it.
inline std::string commonMarkSpecText()
{
    const char *path = std::getenv("SCRIVO_COMMONMARK_SPEC");
    std::ifstream file(path ? path : "");
    if (!file) {
        std::cerr << "Set SCRIVO_COMMONMARK_SPEC to the CommonMark specification's spec.txt\n";
        std::exit(2);
    }
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The CommonMark text repeated to exactly `bytes` bytes.
inline std::string commonMarkTextOfSize(std::size_t bytes)
{
    const std::string commonMark = commonMarkSpecText();
    std::string text;
    while (text.size() < bytes)
        text += commonMark;
    text.resize(bytes);
    return text;
}

// The calling thread's CPU time: what the main thread itself spends, not the
// time it waits for other threads.
inline double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace scrivo::bench
