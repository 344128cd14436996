#pragma once

#include "Reactive/Error.h"
#include "Uplinks/Transport/HttpTransport.h"

#include <cstddef>
#include <optional>
#include <string_view>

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
// The largest post, measured as it travels: its document's JSON as it
// stands in the body of a save or of the service's answer (a string member,
// so every quote and backslash in it is escaped once more). The save checks
// this before anything is sent and the open checks the same, so that a post
// this program saved always opens again. Ordinary Markdown takes about three
// and a half times its size here.
inline constexpr std::size_t maxDocumentBytes = 40'000'000;
// A Markdown text, and the text of a document's JSON before it is measured:
// one longer than the largest document is refused before it is converted.
inline constexpr std::size_t maxTextBytes = maxDocumentBytes;
// What an answer holding a post may carry besides its documents (the draft's
// and, once it is published, the published one): title, subtitle, bylines,
// dates. The transport must read an answer with two documents at the bound.
inline constexpr std::size_t maxOtherAnswerBytes = std::size_t(8) << 20;
static_assert(2 * (maxDocumentBytes + 2) + maxOtherAnswerBytes <= HttpTransport::defaultAnswerCapBytes,
              "the transport would refuse the answer to a post within the bounds");

// The largest post in effect: maxDocumentBytes, unless a test lowered it so
// that its posts at the limit need not be tens of megabytes.
std::size_t largestPost();
void setLargestPostForTesting(std::size_t bytes);
void resetLargestPostForTesting();

// Where a post meets the bounds: opened from the service, or saved to it.
enum class Step { opening, saving };

// A post's size past largestPost(): known, or only known to be more than
// `bytes` (the rest was never read or made).
struct PostSize {
    std::size_t bytes = 0;
    bool moreThan = false;
};

// None when the tree is within maxDepth and maxOpenFormattingElements;
// otherwise the error to show.
std::optional<Error> checkTree(const BodyNode &root, Step step);
// None when a text of `bytes` is within maxTextBytes; the error otherwise.
std::optional<Error> checkSize(std::size_t bytes, Step step);
// The bytes `json` takes as a string member of a JSON body, its quotes left
// out: the measure of maxDocumentBytes.
std::size_t sizeInBody(std::string_view json);
// None when a document of `bytesInBody` (sizeInBody) is within
// largestPost(); the error otherwise.
std::optional<Error> checkDocument(std::size_t bytesInBody, Step step);
// The errors for a post past the bounds, in words for its author.
Error tooDeep(Step step);
Error tooLong(Step step, PostSize size);
// Whether `error` is tooLong(Step::opening, ...): reading the post again
// cannot help.
bool isTooLongToOpen(const Error &error);

} // namespace DocumentLimits
} // namespace scrivo
