#pragma once

#include "Reactive/Error.h"

#include <optional>
#include <string_view>

namespace scrivo {

// Estimates, in one pass over the HTML text, how deeply the HTML parser's open
// elements will nest and how many formatting elements stay open, and refuses
// HTML past DocumentLimits. The estimate never falls short of what the parser
// builds: only end tags that match an open element close anything, and only
// the implied closes that never go wrong (a new p or li ending an open one)
// are modelled.
class HtmlNestingGuard {
public:
    // None when the HTML may be parsed; the error otherwise.
    static std::optional<Error> check(std::string_view html);
};

} // namespace scrivo
