#pragma once

#include <string>
#include <vector>

namespace scrivo::testing {

struct CommonMarkExample {
    int number = 0;
    std::string section;
    std::string markdown;
};

// The examples of the CommonMark specification 0.30 (the version of cmark we
// build on), from the npm package commonmark-spec, installed beside the test
// program on first use. Empty, with `error` set, when it cannot be installed.
std::vector<CommonMarkExample> commonMarkExamples(std::string *error);

// The specification's whole text, for tests that convert a long document.
std::string commonMarkSpecText(std::string *error);

} // namespace scrivo::testing
