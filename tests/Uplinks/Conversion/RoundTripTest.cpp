/*
 * Opens Markdown into the document, writes it back, opens that again and checks that the two
 * documents agree. This runs over every CommonMark example with two sets of markers, a list of
 * shapes that once lost or corrupted text, and real package documentation. Cases named in an
 * excuse file must still differ, so an excuse that is no longer needed gets reported, and they
 * must still keep every visible character. Trip holds the three stages of one open-save-open, and
 * visibleCharacters and keepsEveryCharacter give the weaker character check.
 */
#include "Uplinks/Conversion/CommonMarkExamples.h"
#include "Uplinks/Conversion/ConversionHelpers.h"
#include "Uplinks/Conversion/RealDocuments.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <map>
#include <sstream>

using namespace scrivo;
using namespace scrivo::testing;
using nlohmann::json;

namespace {

// What a reader sees of a document: its text, alternative texts, button
// labels and links, white space left out.
std::string visibleCharacters(const json &document)
{
    std::string seen;
    // Walks with an explicit stack rather than recursion; the visiting order does not matter
    // because the result is sorted.
    std::vector<const json *> pending{&document};
    while (!pending.empty()) {
        const json *node = pending.back();
        pending.pop_back();
        if (node->contains("text") && (*node)["text"].is_string())
            seen += (*node)["text"].get<std::string>();
        if (node->contains("attrs"))
            for (const char *key : {"alt", "text", "url", "videoId"})
                if ((*node)["attrs"].contains(key))
                    seen += (*node)["attrs"][key].get<std::string>();
        if (node->contains("content"))
            for (const json &child : (*node)["content"])
                pending.push_back(&child);
    }
    seen.erase(std::remove_if(seen.begin(), seen.end(), [](char c) { return c == ' ' || c == '\n' || c == '\t'; }),
               seen.end());
    // Sorting turns the text into a multiset of characters, so moved or rewrapped text still
    // matches. "ab a" gives "aab".
    std::sort(seen.begin(), seen.end());
    return seen;
}

bool keepsEveryCharacter(const json &before, const json &after)
{
    const std::string a = visibleCharacters(before);
    const std::string b = visibleCharacters(after);
    // std::includes needs both sides sorted. Every character of `before` must occur in `after` at
    // least as often, and extra characters are allowed: "aab" is kept in "aabc" but not in "abc".
    return std::includes(b.begin(), b.end(), a.begin(), a.end());
}

// One open-save-open: `first` is the document from the given Markdown, `markdown` its written
// form, `second` the document read back from that.
struct Trip {
    json first;
    std::string markdown;
    json second;
    bool same() const { return withoutBlankTextNodes(first) == withoutBlankTextNodes(second); }
};

// The markers choose only how the document is written; both opens read with the parser alone.
Trip openAndSave(const std::string &markdown, const MarkdownSyntax &syntax = {})
{
    Trip trip;
    trip.first = documentOf(markdown);
    trip.markdown = markdownOf(trip.first, syntax);
    trip.second = documentOf(trip.markdown);
    return trip;
}

// "NUMBER CATEGORY" per line; "#" starts a comment.
std::map<int, std::string> excusedExamples()
{
    QFile file(QString::fromStdString(dataFile("commonmark-excused.txt")));
    std::map<int, std::string> excused;
    // A missing excuse file excuses nothing.
    if (!file.open(QIODevice::ReadOnly))
        return excused;
    std::istringstream lines(file.readAll().toStdString());
    std::string line;
    while (std::getline(lines, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        int number = 0;
        std::string category;
        // A line without a number and a category is skipped, and a number listed twice keeps its
        // last category.
        if (fields >> number >> category)
            excused[number] = category;
    }
    return excused;
}

} // namespace

TEST(OpenAndSave, EveryCommonMarkExampleComesBackTheSame)
{
    std::string error;
    const auto examples = commonMarkExamples(&error);
    ASSERT_FALSE(examples.empty()) << error;
    // The example count is fixed, so a changed example set fails here before any comparison.
    ASSERT_EQ(examples.size(), 652u);
    const auto excused = excusedExamples();
    const std::set<std::string> categories = {"raw-html", "link-titles-and-definitions", "list-start-numbers",
                                              "code-info-strings", "tabs"};
    // Underscores for bold and italics, asterisk items and underscore rules, so every example is
    // also written the second way.
    const MarkdownSyntax other{BoldMarkdownSyntax::underscores, ItalicsMarkdownSyntax::underscore,
                               ListItemSyntax::asterisk, HorizontalRuleSyntax::underscores};
    std::map<std::string, int> perCategory;
    const MarkdownSyntax defaults;
    // Each example runs once with the default markers and once with the others.
    for (const MarkdownSyntax *markers : {&defaults, &other})
    for (const auto &example : examples) {
        const MarkdownSyntax &syntax = *markers;
        const Trip trip = openAndSave(example.markdown, syntax);
        const auto found = excused.find(example.number);
        if (found == excused.end()) {
            EXPECT_TRUE(trip.same()) << "example " << example.number << " (" << example.section << ")"
                                     << (&syntax == &other ? " with the other markers" : "") << "\n"
                                     << example.markdown << "---- written as\n" << trip.markdown << "---- first\n"
                                     << withoutBlankTextNodes(trip.first).dump() << "\n---- second\n"
                                     << withoutBlankTextNodes(trip.second).dump();
            continue;
        }
        // The excuse must name one of the known categories.
        EXPECT_TRUE(categories.count(found->second)) << "example " << example.number << ": " << found->second;
        // Counted on the default pass only, so each excused example counts once in the printed
        // summary.
        if (&syntax != &other)
            ++perCategory[found->second];
        // An excused example that now comes back the same is reported, so its excuse can be taken
        // out.
        EXPECT_FALSE(trip.same()) << "example " << example.number << " no longer needs excusing";
        EXPECT_TRUE(keepsEveryCharacter(trip.first, trip.second))
            << "example " << example.number << " loses text\n" << example.markdown << "---- written as\n"
            << trip.markdown;
    }
    for (const auto &[category, count] : perCategory)
        std::cout << "excused as " << category << ": " << count << "\n";
}

TEST(OpenAndSave, TextThatWasLostOrCorruptedComesBackTheSame)
{
    const std::vector<std::string> cases = {
        "[**Subscribe now**](https://example.com/s)",
        "[Read *the* **whole** `post`](https://example.com/p) today",
        "[![logo](/logo.png?width=20)](https://example.com)",
        "https://open.spotify.com/track/abc",
        "- a\n  - b\n    - c\n- d\n  1. e\n  2. f",
        "1. one\n2. two\n3. three\n4. four\n5. five\n6. six\n7. seven\n8. eight\n9. nine\n10. ten",
        "- a\n\n  b\n- c",
        "> quoted\n>\n> - list in a quote\n>\n> ```\n> code in a quote\n> ```",
        "a  \nb\\\nc",
        "# A heading\nafter it",
        "2\\*3\\*4 and \\[x\\] and \\_y\\_ and \\# and 1\\. and \\<b> and \\&amp;",
        "`` a`b `` and ` `` ` and `x`",
        "````\n```\ninside\n```\n````",
        "[x](<a b>) [y](<a)b>) [z](a\\(b) [w](<a\\<b>)",
        "![a\\]b](/x.png?height=1&width=2&type=image/png)",
        "```\n  indented first line\n    more\n```",
        "<button data-button-type=\"https://example.com/subscribe\">Subscribe *now*</button>",
        "Text\n\n<button data-button-type=\"a&quot;b\">x &amp; y</button>",
        "https://vimeo.com/123",
        "https://www.youtube.com/watch?v=dQw4w9WgXcQ",
        "*a **b** c* ***d*** **e *f* g**",
        "- x\n\n---\n\n- y\n***\n* z",
        "Setext\n---",
        "* * *\n- - -",
        "\\- item\n\\+ item\n\\> quote\n\\~~~ fence",
        "&#32;leading and trailing&#32;",
        "Tabs\tinside\ttext",
        "h\u00e9llo w\u00f6rld \u2014 \U0001F600",
    };
    // Asterisk rules here, so the rule markers differ from those of the CommonMark test.
    const MarkdownSyntax other{BoldMarkdownSyntax::underscores, ItalicsMarkdownSyntax::underscore,
                               ListItemSyntax::asterisk, HorizontalRuleSyntax::asterisks};
    for (const MarkdownSyntax &syntax : {MarkdownSyntax{}, other})
        for (const std::string &markdown : cases) {
            const Trip trip = openAndSave(markdown, syntax);
            EXPECT_TRUE(trip.same()) << markdown << "\n---- written as\n" << trip.markdown << "---- first\n"
                                     << withoutBlankTextNodes(trip.first).dump() << "\n---- second\n"
                                     << withoutBlankTextNodes(trip.second).dump();
            // A second trip changes nothing more.
            EXPECT_EQ(markdownOf(trip.second, syntax), trip.markdown) << markdown;
        }
}

// Writing nobody here wrote: package documentation, much of it with HTML.
// Every file must come back as the same document with its Markdown a fixed
// point after one save, unless excused for raw HTML whose meaning Markdown
// cannot carry; an excused file still keeps all of its visible text.
TEST(OpenAndSave, RealDocumentsComeBackTheSame)
{
    std::string error;
    const auto documents = realDocuments(&error);
    // A package that installed no Markdown shows up here as a line of `error`.
    EXPECT_EQ(error, "");
    ASSERT_GE(documents.size(), 15u);
    std::map<std::string, std::string> excused;
    // Lines with fewer than two fields are ignored. Names are keyed as realDocuments keys them,
    // package name first.
    for (const auto &words : dataLines("real-documents-excused.txt"))
        if (words.size() >= 2)
            excused[words[0]] = words[1];
    const std::set<std::string> categories = {"raw-html", "link-titles-and-definitions", "list-start-numbers",
                                              "code-info-strings", "tabs"};
    for (const auto &[name, markdown] : documents) {
        const Trip trip = openAndSave(markdown);
        const std::string saved = markdownOf(trip.second);
        // Stable means the same document and Markdown that is a fixed point after one save. An
        // excused file must fail at least one of the two.
        const bool stable = trip.same() && saved == trip.markdown;
        const auto found = excused.find(name);
        if (found == excused.end()) {
            EXPECT_TRUE(trip.same()) << name << " changes on a trip";
            EXPECT_EQ(saved, trip.markdown) << name << ": the Markdown is not a fixed point after one save";
        } else {
            EXPECT_TRUE(categories.count(found->second)) << name << ": " << found->second;
            EXPECT_FALSE(stable) << name << " no longer needs excusing";
        }
        EXPECT_TRUE(keepsEveryCharacter(trip.first, trip.second)) << name << " loses text";
    }
    // Excuses for documents no longer found are reported as stale.
    for (const auto &[name, category] : excused)
        EXPECT_TRUE(documents.count(name)) << name << " is excused but not in the set";
}

// Whatever HTML a document holds, a save and an open give back each of its
// words once, in order and apart, and the next trip changes nothing.
TEST(OpenAndSave, RealDocumentsKeepEveryWordInOrderAndSettle)
{
    std::string error;
    const auto documents = realDocumentsAndPosts(&error);
    ASSERT_EQ(error, "");
    for (const auto &[name, markdown] : documents) {
        const Trip trip = openAndSave(markdown);
        EXPECT_EQ(wordsOf(trip.second), wordsOf(trip.first)) << name << " written as\n" << trip.markdown;
        EXPECT_EQ(markdownOf(trip.second), trip.markdown) << name << ": a second trip changes the text";
        // The text reads as the author wrote it: no blank that the author did
        // not type as a reference is shown as one.
        if (markdown.find("&#") == std::string::npos) {
            // Only when the source holds no character reference at all must the written Markdown
            // show no blank as "&#32;".
            EXPECT_EQ(trip.markdown.find("&#32;"), std::string::npos) << name << " written as\n" << trip.markdown;
        }
    }
}
