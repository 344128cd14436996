/*
 * Checks that markdown built to stress nesting, long lines and unclosed markers converts, or is
 * refused, within a time bound and a peak-memory bound. JSON documents at and past
 * DocumentLimits::maxDepth, malformed or very large, must open under the same bounds. Each input
 * is built only when its case runs, and each outcome is printed with its time.
 */
#include "Uplinks/Conversion/ConversionHelpers.h"

#include "Uplinks/Conversion/DocumentLimits.h"
#include "Uplinks/Conversion/MarkdownTransformer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <functional>

using namespace scrivo;
using namespace scrivo::testing;

namespace {

std::string nestedList(std::size_t depth)
{
    std::string out;
    // Line i is indented 2*i spaces, so each item nests in the one before: depth 3 gives markers
    // after zero, two and four spaces.
    for (std::size_t i = 0; i < depth; ++i)
        out += std::string(2 * i, ' ') + "- item\n";
    return out;
}

long peakMemoryMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the process's peak resident size, counted in kilobytes on Linux, so dividing by
    // 1024 gives MiB. Because it is a peak it never falls, so each case is measured against the
    // highest use of everything that ran before it in this process.
    return usage.ru_maxrss / 1024;
}

struct Pathological {
    const char *name;
    // A generator rather than the string itself, so only the case being run holds its large input
    // in memory.
    std::function<std::string()> make;
};

// Generous for a sanitized debug build sharing the machine with other tests
// (a release build is many times faster); quadratic behaviour on inputs of
// this size would take many minutes.
constexpr auto timeBound = std::chrono::seconds(60);
// 3 GiB of peak resident memory for the whole process.
constexpr long memoryBoundMiB = 3072;

const std::vector<Pathological> &pathologicalMarkdown()
{
    // Built once, on the first call. Several inputs come in pairs, one very deep and one
    // moderately deep, such as 50000 and 400 nested quotes.
    static const std::vector<Pathological> cases = {
        {"50000 nested quotes", [] { return repeat(">", 50000) + " x"; }},
        {"400 nested quotes", [] { return repeat("> ", 400) + "x"; }},
        {"3000 nested lists", [] { return nestedList(3000); }},
        {"150 nested lists", [] { return nestedList(150); }},
        {"100000 list markers on one line", [] { return repeat("- ", 100000) + "x"; }},
        {"50000 written divs", [] { return repeat("<div>", 50000); }},
        {"400 written divs", [] { return repeat("<div>", 400) + "\n\nx"; }},
        {"unclosed formatting tags reopened in every paragraph",
         [] { return "<p>" + repeat("<b x=1><i y=2><u z=3><s>", 8) + repeat("<p>x", 200000); }},
        {"20000 unclosed paragraphs", [] { return repeat("<p>x", 20000); }},
        {"nested emphasis", [] { return repeat("*", 20000) + "x" + repeat("*", 20000); }},
        {"nested links", [] { return repeat("[", 50000) + "x" + repeat("](u)", 50000); }},
        {"one 1 MB line", [] { return repeat("word ", 200000); }},
        {"many unclosed emphasis markers", [] { return repeat("*a _b ", 100000); }},
        {"many unclosed brackets", [] { return repeat("[a ![b ", 100000); }},
        {"many unclosed backticks", [] { return repeat("`a ``b ", 100000); }},
        {"many unclosed tags", [] { return repeat("<a href='", 100000); }},
        {"many unclosed comments", [] { return repeat("<!-- a ", 100000); }},
        {"many hard breaks", [] { return repeat("a\\\n", 100000); }},
        {"many short paragraphs", [] { return repeat("a\n\n", 60000); }},
        {"many embeds' lookalikes", [] { return repeat("https://vimeo.com/1" + repeat("/status/", 500) + "\n\n", 200); }},
    };
    return cases;
}

} // namespace

TEST(PathologicalInput, MarkdownConvertsInBoundedTimeAndMemoryOrFailsCleanly)
{
    for (const Pathological &c : pathologicalMarkdown()) {
        const std::string markdown = c.make();
        const auto start = std::chrono::steady_clock::now();
        // A refusal counts as a clean outcome; time and memory are checked for every case either
        // way.
        const auto converted = MarkdownTransformer::markdownToJSON({"pub", "sid"}, markdown);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_LT(elapsed, timeBound) << c.name;
        EXPECT_LT(peakMemoryMiB(), memoryBoundMiB) << c.name;
        // A converted text must also convert back to markdown, so a document that cannot reopen
        // fails here.
        if (const auto *json = std::get_if<std::string>(&converted)) {
            // What converts must also open again.
            const auto reopened = MarkdownTransformer::jsonToMarkdown(*json, {});
            EXPECT_TRUE(std::holds_alternative<std::string>(reopened)) << c.name;
        }
        // The printed line records each outcome and its time without checking either.
        std::cout << c.name << ": "
                  << (std::holds_alternative<Error>(converted) ? "refused" : "converted") << " in "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms\n";
    }
}

TEST(PathologicalInput, DeepAndLargeDocumentsOpenInBoundedTimeOrFailCleanly)
{
    const auto nestedDocument = [](std::size_t depth, const std::string &type) {
        // Builds depth nested nodes of one type around a text leaf: depth 2 with blockquote gives
        // a blockquote inside a blockquote holding the text x.
        return repeat(R"({"type":")" + type + R"(","content":[)", depth) + R"({"type":"text","text":"x"})" +
               repeat("]}", depth);
    };
    // The cases are nesting one below maxDepth and one past it, a million unmatched brackets that
    // aren't valid JSON, and 50000 paragraphs whose text holds a star, ending in a paragraph
    // without content.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"quotes at the bound", nestedDocument(DocumentLimits::maxDepth - 1, "blockquote")},
        {"lists at the bound", nestedDocument(DocumentLimits::maxDepth - 1, "bullet_list")},
        {"items at the bound", nestedDocument(DocumentLimits::maxDepth - 1, "list_item")},
        {"spans at the bound", nestedDocument(DocumentLimits::maxDepth - 1, "text")},
        {"past the bound", nestedDocument(DocumentLimits::maxDepth + 1, "blockquote")},
        {"a million brackets", repeat("[", 1000000)},
        {"50000 paragraphs",
         R"({"type":"doc","content":[)" + repeat(R"({"type":"paragraph","content":[{"type":"text","text":"a*b"}]},)", 50000) +
             R"({"type":"paragraph"}]})"},
    };
    for (const auto &[name, json] : cases) {
        const auto start = std::chrono::steady_clock::now();
        // Either outcome is allowed; only the bounds are checked.
        const auto opened = MarkdownTransformer::jsonToMarkdown(json, {});
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_LT(elapsed, timeBound) << name;
        EXPECT_LT(peakMemoryMiB(), memoryBoundMiB) << name;
        std::cout << name << ": " << (std::holds_alternative<Error>(opened) ? "refused" : "opened") << " in "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms\n";
    }
}
