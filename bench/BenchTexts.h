#pragma once

// The texts the benchmarks measure on.

#include <cstdlib>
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

} // namespace scrivo::bench
