#include "Uplinks/Conversion/ConversionHelpers.h"

#include "Uplinks/Conversion/DocumentLimits.h"
#include "Uplinks/Conversion/MarkdownTransformer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
    // Empty when the post must open (or save) and then go the other way too;
    // else how the refusal begins.
    std::string refusal;
};

} // namespace

// Whatever is saved opens again, and whatever opens saves again: a post past
// the bounds is refused at the step where it arrives, never one step later.
TEST(DocumentBounds, APostIsRefusedWhereItArrivesOrTravelsBothWays)
{
    const std::string tooDeepToOpen = messageOf(DocumentLimits::tooDeep(Step::opening));
    const std::string tooDeepToSave = messageOf(DocumentLimits::tooDeep(Step::saving));
    const std::string tooLongToOpen = "This post is too long to be opened here: more than 40.0 MB, the largest is 40.0 MB";
    const std::string tooLongToSave = "This post is too long to be saved: ";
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
        {"1 MB of empty headings, past the bound as a document", Step::saving, repeat("#\n", 500000),
         tooLongToSave},
    };
    const PublicationSession session{"pub", "sid"};
    for (const Post &post : posts) {
        SCOPED_TRACE(post.name);
        const bool opening = post.step == Step::opening;
        const auto first = opening ? MarkdownTransformer::jsonToMarkdown(post.text, {})
                                   : MarkdownTransformer::markdownToJSON(session, post.text);
        EXPECT_TRUE(message(first).starts_with(post.refusal) && message(first).empty() == post.refusal.empty())
            << message(first);
        const auto *arrived = std::get_if<std::string>(&first);
        if (!arrived)
            continue;
        const auto back = opening ? MarkdownTransformer::markdownToJSON(session, *arrived)
                                  : MarkdownTransformer::jsonToMarkdown(*arrived, {});
        EXPECT_EQ(message(back), "") << (opening ? "opened but cannot be saved" : "saved but cannot be opened");
    }
}

// The largest post is measured as it travels: its document's JSON as a
// string in the body of a save or an answer, the same whether it is made
// for a save or read from the service.
TEST(DocumentBounds, APostIsMeasuredAsItsDocumentStandsInTheBody)
{
    for (const std::string &json : {std::string(R"({"text":"plain"})"), std::string(R"({"text":"\"quoted\" \\ \n"})"),
                                   std::string("raw \n\t\r\b\f and \x01\x1f control"),
                                   std::string("caf\xc3\xa9 \xf0\x9f\x8c\xb7")}) {
        SCOPED_TRACE(json);
        EXPECT_EQ(DocumentLimits::sizeInBody(json), nlohmann::json(json).dump().size() - 2);
    }
    const std::string markdown = "# \"Quoted\" \\ back\n\n> *a* `b\tc` [x](https://x.org/?a=\"1\")\n\n- caf\xc3\xa9\n";
    const auto tree = MarkdownToDocument::convert(markdown, nullptr);
    ASSERT_TRUE(std::holds_alternative<BodyNode>(tree));
    const std::string written = BodyNodeJson::write(std::get<BodyNode>(tree));
    EXPECT_EQ(BodyNodeJson::sizeInBody(std::get<BodyNode>(tree)), DocumentLimits::sizeInBody(written));
    EXPECT_GT(DocumentLimits::sizeInBody(written), written.size());
}

// Past the limit the author reads one sentence with both sizes in the same
// measure, whichever way the post went.
TEST(DocumentBounds, APostTooLongIsSaidWithItsSizeAndTheLargest)
{
    EXPECT_EQ(messageOf(DocumentLimits::tooLong(Step::opening, {DocumentLimits::maxDocumentBytes + 1})),
              "This post is too long to be opened here: 40.1 MB, the largest is 40.0 MB");
    EXPECT_EQ(messageOf(DocumentLimits::tooLong(Step::opening, {123'456'789, true})),
              "This post is too long to be opened here: more than 123.5 MB, the largest is 40.0 MB");
    EXPECT_EQ(messageOf(DocumentLimits::tooLong(Step::saving, {52'000'000})),
              "This post is too long to be saved: 52.0 MB, the largest is 40.0 MB. Shorten it or split it into "
              "several posts and it is saved again.");
    EXPECT_TRUE(DocumentLimits::isTooLongToOpen(DocumentLimits::tooLong(Step::opening, {1})));
    EXPECT_FALSE(DocumentLimits::isTooLongToOpen(DocumentLimits::tooLong(Step::saving, {1})));
    EXPECT_FALSE(DocumentLimits::isTooLongToOpen(DocumentLimits::tooDeep(Step::opening)));

    const std::string past = R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":")" +
                             std::string(DocumentLimits::maxDocumentBytes, 'x') + R"("}]}]})";
    EXPECT_TRUE(DocumentLimits::isTooLongToOpen(std::get<Error>(MarkdownTransformer::jsonToMarkdown(past, {}))));
}

