#include "Uplinks/Conversion/ConversionHelpers.h"

#include "Uplinks/Conversion/DocumentLimits.h"
#include "Uplinks/Conversion/MarkdownTransformer.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

using namespace scrivo;
using DocumentLimits::Step;
using scrivo::testing::repeat;

namespace {

// A document whose deepest node sits inside `wrappers` copies of `open`,
// each closed by `close`.
std::string wrapped(std::size_t wrappers, const std::string &open, const std::string &inner, const std::string &close)
{
    return R"({"type":"doc","content":[)" + repeat(open, wrappers) + inner + repeat(close, wrappers) + "]}";
}

const std::string quote = R"({"type":"blockquote","content":[)";
// A list in a list item, as the editor's lists are saved: the item holds its
// text and the inner list in a paragraph.
const std::string savedListLevel =
    R"({"type":"bullet_list","content":[{"type":"list_item","content":[{"type":"paragraph","content":[{"type":"text","text":"x"},)";
// The same without the paragraph: it gains a level per list when saved.
const std::string bareListLevel = R"({"type":"bullet_list","content":[{"type":"list_item","content":[)";
const std::string paragraphX = R"({"type":"paragraph","content":[{"type":"text","text":"x"}]})";

std::string quotedParagraph(std::size_t quotes)
{
    return wrapped(quotes, quote, paragraphX, "]}");
}

std::string message(const std::variant<std::string, Error> &result)
{
    const auto *error = std::get_if<Error>(&result);
    return error ? messageOf(*error) : std::string();
}

// A post as it reaches the converter: typed in the editor, or opened from
// the service.
struct Post {
    const char *name;
    Step step;
    std::string text;
    // Empty when the post must open (or save) and then go the other way too.
    std::string refusal;
};

} // namespace

// Whatever is saved opens again, and whatever opens saves again: a post past
// the bounds is refused at the step where it arrives, never one step later.
TEST(DocumentBounds, APostIsRefusedWhereItArrivesOrTravelsBothWays)
{
    const std::string tooDeepToOpen = messageOf(DocumentLimits::tooDeep(Step::opening));
    const std::string tooDeepToSave = messageOf(DocumentLimits::tooDeep(Step::saving));
    const std::string tooLongToOpen = messageOf(DocumentLimits::tooLong(Step::opening));
    const std::string tooLongToSave = messageOf(DocumentLimits::tooLong(Step::saving));
    // doc, the quotes, a paragraph and its text.
    const std::size_t quotesAtBound = DocumentLimits::maxDepth - 3;
    // doc, a list, an item and a paragraph per level, and the text.
    const std::size_t listsAtBound = (DocumentLimits::maxDepth - 2) / 3;
    const std::string text = R"({"type":"text","text":"x"})";
    const std::string marked =
        R"({"type":"paragraph","content":[{"type":"text","text":"x","marks":[{"type":"em"},{"type":"strong"}]}]})";
    const std::string longCode = R"({"type":"code_block","content":[{"type":"text","text":")" +
                                 repeat("x\\n", 100000) + R"("}]})";

    const std::vector<Post> posts = {
        {"a quote nested 900 deep", Step::opening, quotedParagraph(900), tooDeepToOpen},
        {"quotes at the bound", Step::opening, quotedParagraph(quotesAtBound), ""},
        {"quotes past the bound", Step::opening, quotedParagraph(quotesAtBound + 1), tooDeepToOpen},
        {"lists at the bound", Step::opening, wrapped(listsAtBound, savedListLevel, text, "]}]}]}"), ""},
        {"lists past the bound", Step::opening, wrapped(listsAtBound + 1, savedListLevel, text, "]}]}]}"),
         tooDeepToOpen},
        {"lists that would be saved past the bound", Step::opening,
         wrapped(listsAtBound + 10, bareListLevel, paragraphX, "]}]}"), tooDeepToOpen},
        {"marks count as levels", Step::opening, wrapped(quotesAtBound - 2, quote, marked, "]}"), ""},
        {"marks past the bound", Step::opening, wrapped(quotesAtBound - 1, quote, marked, "]}"), tooDeepToOpen},
        {"a short document whose lines take vast prefixes", Step::opening, wrapped(200, quote, longCode, "]}"),
         tooLongToOpen},
        {"typed quotes at the bound", Step::saving, repeat("> ", quotesAtBound) + "x\n", ""},
        {"typed quotes past the bound", Step::saving, repeat("> ", quotesAtBound + 1) + "x\n", tooDeepToSave},
        {"typed emphasis at the bound", Step::saving, repeat("> ", quotesAtBound - 2) + "***x***\n", ""},
        {"typed emphasis past the bound", Step::saving, repeat("> ", quotesAtBound - 1) + "***x***\n",
         tooDeepToSave},
        // About a hundred bytes of document for every empty heading.
        {"700 kB of empty headings, past the bound as a document", Step::saving, repeat("#\n", 360000),
         tooLongToSave},
    };
    const PublicationSession session{"pub", "sid"};
    for (const Post &post : posts) {
        SCOPED_TRACE(post.name);
        const bool opening = post.step == Step::opening;
        const auto first = opening ? MarkdownTransformer::jsonToMarkdown(post.text, {})
                                   : MarkdownTransformer::markdownToJSON(session, post.text);
        EXPECT_EQ(message(first), post.refusal);
        const auto *arrived = std::get_if<std::string>(&first);
        if (!arrived)
            continue;
        const auto back = opening ? MarkdownTransformer::markdownToJSON(session, *arrived)
                                  : MarkdownTransformer::jsonToMarkdown(*arrived, {});
        EXPECT_EQ(message(back), "") << (opening ? "opened but cannot be saved" : "saved but cannot be opened");
    }
}
