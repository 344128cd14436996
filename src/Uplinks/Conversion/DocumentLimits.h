#pragma once

#include <cstddef>

namespace scrivo::DocumentLimits {

// The conversions run inside the automatic save, so outside input must never
// exhaust time, memory or stack there. Past these bounds a conversion fails
// with an error and the editor keeps the text it has.

// Nodes nested inside each other in a document tree.
inline constexpr std::size_t maxDepth = 1000;
// Elements open inside each other in the HTML handed to the HTML parser; its
// tree building slows down with every open element.
inline constexpr std::size_t maxHtmlDepth = 500;
// Formatting elements (b, em, a, ...) left open at once: the HTML parser
// reopens every one of them inside each new block.
inline constexpr std::size_t maxOpenFormattingElements = 16;
// Elements the HTML parser may rebuild from open formatting elements, summed
// over the whole text.
inline constexpr std::size_t maxRebuiltElements = 1u << 20;
// A Markdown text or a document's JSON text.
inline constexpr std::size_t maxTextBytes = 32u << 20;

} // namespace scrivo::DocumentLimits
