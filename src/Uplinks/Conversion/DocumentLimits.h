#pragma once

#include "Reactive/Error.h"

#include <cstddef>
#include <optional>

namespace scrivo {

struct BodyNode;

namespace DocumentLimits {

// The conversions run inside the automatic save, so outside input must never
// exhaust time, memory or stack there. Past these bounds a conversion fails
// with an error and the editor keeps the text it has.
//
// One set of bounds holds for both directions: a document that opens can be
// saved again, and a document that was saved can be opened again. A text
// past them is refused when it is typed (its save fails) or when it is
// opened, never after it was saved.

// Nodes nested inside each other in a document tree, the root counted as 1
// and every mark of a node as one level more (each is an element of its own
// in the HTML). Well inside maxHtmlDepth, so that the Markdown written for a
// document at this bound still goes through the HTML parser.
inline constexpr std::size_t maxDepth = 250;
// Elements open inside each other in the HTML handed to the HTML parser; its
// tree building slows down with every open element.
inline constexpr std::size_t maxHtmlDepth = 500;
// Formatting elements (b, em, a, ...) left open at once: the HTML parser
// reopens every one of them inside each new block. Also the most marks one
// node may carry, since the Markdown written for them opens one each.
inline constexpr std::size_t maxOpenFormattingElements = 16;
// Elements the HTML parser may rebuild from open formatting elements, summed
// over the whole text.
inline constexpr std::size_t maxRebuiltElements = 1u << 20;
// A Markdown text, and a document's JSON text.
inline constexpr std::size_t maxTextBytes = 32u << 20;

// Where a post meets the bounds: opened from the service, or saved to it.
enum class Step { opening, saving };

// None when the tree is within maxDepth and maxOpenFormattingElements;
// otherwise the error to show.
std::optional<Error> checkTree(const BodyNode &root, Step step);
// None when a text of `bytes` is within maxTextBytes; the error otherwise.
std::optional<Error> checkSize(std::size_t bytes, Step step);
// The errors for a post past the bounds, in words for its author.
Error tooDeep(Step step);
Error tooLong(Step step);

} // namespace DocumentLimits
} // namespace scrivo
