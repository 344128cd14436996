#pragma once

#include "Reactive/Error.h"

#include <cstddef>
#include <memory>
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

    // The same check over a text read in consecutive parts, for a text
    // parsed a run of blocks at a time: reading the parts one after the
    // other gives the verdict that `check` gives on the whole.
    HtmlNestingGuard();
    HtmlNestingGuard(const HtmlNestingGuard &);
    HtmlNestingGuard &operator=(const HtmlNestingGuard &);
    ~HtmlNestingGuard();

    // Reads the next part; false once the text read so far is refused, and
    // so is the whole.
    bool add(std::string_view part);
    // Counts a part's length only: what follows a refused part decides
    // whether the text is refused as too long rather than too deep.
    void addLength(std::size_t bytes);
    // The verdict once the last part has been read.
    std::optional<Error> finish();

private:
    struct State;
    void scan(std::string_view html, bool atEnd);
    void account(const std::string &name, bool closing);
    std::unique_ptr<State> state_;
};

} // namespace scrivo
