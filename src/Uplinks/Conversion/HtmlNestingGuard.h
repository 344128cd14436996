#pragma once

#include "Reactive/Error.h"

#include <optional>
#include <string_view>

namespace scrivo {

// Estimates, in one pass over the HTML text, what the HTML parser's tree
// building will cost: how deeply its open elements nest, how many formatting
// elements (b, em, a, ...) stay active, and how many elements it would
// rebuild from them inside later blocks. HTML past DocumentLimits is refused
// before gumbo sees it. The estimate errs high: an end tag closes only an
// element that is open, and only the implied closes that always happen (a new
// p or li ending an open one) are modelled.
class HtmlNestingGuard {
public:
    // None when the HTML may be parsed; the error otherwise.
    static std::optional<Error> check(std::string_view html);
};

} // namespace scrivo
