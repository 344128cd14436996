/*
 * Tests the four Markdown marker enums against their stored strings: each case must round-trip
 * through its own settings reader and through fromRawValue, each stored string must equal the
 * marker characters, and nothing stored or any other string must read as the matching field of a
 * default-built MarkdownSyntax. The helper runs the round trip for one enum's list of cases with
 * that enum's reader.
 */
#include "TextSettings/MarkdownSyntax.h"

#include <gtest/gtest.h>

using namespace scrivo;

namespace {

// Every case, read from what the settings store for it, is that case again.
template <class Enum, std::size_t N, class Read>
void expectEachCaseReadsBack(const std::array<Enum, N> &cases, Read read)
{
    for (Enum value : cases) {
        // The reader takes a string, so the raw value is copied into one; the second check goes
        // through the generic lookup with the same text.
        EXPECT_EQ(read(std::string(rawValue(value))), value) << rawValue(value);
        EXPECT_EQ(fromRawValue<Enum>(rawValue(value)), value) << rawValue(value);
    }
}

} // namespace

TEST(MarkdownSyntax, EachMarkerStoredReadsBackAsTheMarkerChosen)
{
    expectEachCaseReadsBack(allBoldMarkdownSyntax, readStrong);
    expectEachCaseReadsBack(allItalicsMarkdownSyntax, readEmphasis);
    expectEachCaseReadsBack(allListItemSyntax, readListItem);
    expectEachCaseReadsBack(allHorizontalRuleSyntax, readHr);
}

// Settings files written by earlier runs hold these strings.
TEST(MarkdownSyntax, TheStoredStringsAreTheMarkersThemselves)
{
    EXPECT_EQ(rawValue(BoldMarkdownSyntax::underscores), "__");
    EXPECT_EQ(rawValue(BoldMarkdownSyntax::asterisks), "**");
    EXPECT_EQ(rawValue(ItalicsMarkdownSyntax::underscore), "_");
    EXPECT_EQ(rawValue(ItalicsMarkdownSyntax::asterisk), "*");
    EXPECT_EQ(rawValue(ListItemSyntax::hyphen), "-");
    EXPECT_EQ(rawValue(ListItemSyntax::asterisk), "*");
    EXPECT_EQ(rawValue(HorizontalRuleSyntax::asterisks), "***");
    EXPECT_EQ(rawValue(HorizontalRuleSyntax::hyphens), "---");
    EXPECT_EQ(rawValue(HorizontalRuleSyntax::underscores), "___");
}

TEST(MarkdownSyntax, NothingStoredOrAStringOfNoMarkerReadsAsTheDefault)
{
    const MarkdownSyntax defaults;
    // Extra spaces, a marker of another kind and a longer run of the same character are all
    // unknown to both strong and hr.
    const std::optional<std::string> unreadable[] = {std::nullopt, "", " **", "** ", "*", "-", "____", "\xE2\x80\x94"};
    for (const auto &stored : unreadable) {
        SCOPED_TRACE(stored.value_or("(nothing)"));
        EXPECT_EQ(readStrong(stored), defaults.strong);
        EXPECT_EQ(readHr(stored), defaults.hr);
    }
    EXPECT_EQ(readEmphasis(std::nullopt), defaults.emphasis);
    EXPECT_EQ(readEmphasis("**"), defaults.emphasis);
    EXPECT_EQ(readListItem(std::nullopt), defaults.listItem);
    EXPECT_EQ(readListItem("+"), defaults.listItem);
    EXPECT_EQ(fromRawValue<BoldMarkdownSyntax>("*"), std::nullopt);
}
