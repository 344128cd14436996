/*
 * Tests MarkdownTransformer's two public conversions: jsonToMarkdown on unreadable and readable
 * document bodies, and markdownToJSON on a short text.
 */
#include "Uplinks/Conversion/MarkdownTransformer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace scrivo;
using nlohmann::json;

TEST(MarkdownTransformer, UnreadableBodiesGiveAnErrorAndNoText)
{
    const std::string good = R"({"type":"paragraph","content":[{"type":"text","text":"kept"}]})";
    // Each body adds, after the good paragraph, an unknown node type, an unknown mark or a level
    // given as a string, and one body is empty. The whole body must fail, so the good paragraph's
    // text is never returned on its own.
    const std::vector<std::string> bodies = {
        R"({"type":"doc","content":[)" + good + R"(,{"type":"table"}]})",
        R"({"type":"doc","content":[)" + good + R"(,{"type":"paragraph","content":[{"type":"text","text":"x","marks":[{"type":"underline"}]}]}]})",
        R"({"type":"doc","content":[)" + good + R"(,{"type":"heading","attrs":{"level":"1"}}]})",
        "",
    };
    for (const std::string &body : bodies) {
        const auto result = MarkdownTransformer::jsonToMarkdown(body, {});
        EXPECT_TRUE(std::holds_alternative<Error>(result)) << body;
    }
    // The same good paragraph on its own converts, ending in one line feed.
    const auto result = MarkdownTransformer::jsonToMarkdown(R"({"type":"doc","content":[)" + good + "]}", {});
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_EQ(std::get<std::string>(result), "kept\n");
}

TEST(MarkdownTransformer, MarkdownBecomesADocumentText)
{
    // No link here is an embed, so no request is made on this thread.
    const auto result = MarkdownTransformer::markdownToJSON({"pub", "sid"}, "# Title\n\nSome *text*.\n");
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    const json document = json::parse(std::get<std::string>(result));
    EXPECT_EQ(document["type"], "doc");
    EXPECT_EQ(document["content"][0]["type"], "heading");
    // Index 2 is the paragraph after the heading and the blank text between them. Its second child
    // is the emphasised word that follows the plain "Some " text.
    EXPECT_EQ(document["content"][2]["content"][1], json({{"type", "text"}, {"text", "text"}, {"marks", {{{"type", "em"}}}}}));
}
