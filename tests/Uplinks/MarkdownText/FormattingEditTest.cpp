/*
 * Tests the edits that put Markdown markers around or before a selection, and the line and
 * character boundary helpers those edits rest on. A FormattingEdit carries a list of insertions
 * and a positionOffset, which is how far the selection moves. The local helper applied replays the
 * insertions on a copy of the text so the result can be compared as a string. In every shown case
 * where the selection is absent, out of range or splits a character, the edit comes back with no
 * insertions and offset 0.
 */
#include "Uplinks/MarkdownText/FormattingEdit.h"
#include "Uplinks/MarkdownText/TextLines.h"

#include <gtest/gtest.h>

#include <optional>

using namespace scrivo;

namespace {

// The text after applying `edit` in its order.
QString applied(QString text, const FormattingEdit &edit)
{
    // Insertions are applied in list order, so each position is read in the text as the earlier
    // insertions left it.
    for (const TextInsertion &insertion : edit.insertions)
        text.insert(insertion.position, insertion.text);
    return text;
}

// The sequence between a and b takes five UTF-16 units: two surrogate pairs and a joiner. So a is
// at 0, the sequence covers 1 to 5 and b is at 6. Positions 2 and 3 fall inside the sequence,
// while the range {1, 5} surrounds it exactly.
const QString emoji = QString::fromUtf16(u"a\U0001F468\u200D\U0001F469b"); // a, a two-person sequence, b

} // namespace

TEST(FormattingEdit, WrapsTheSelectionWithoutReplacingIt)
{
    struct Case {
        const char *name;
        QString text;
        std::optional<TextRange> selection;
        QString expected;
        // How far the selection's start moves once the edit is applied, which is the opening
        // marker's length when something is inserted.
        qsizetype offset;
    };
    // A TextRange is a location and a length. In "say word now", {4, 4} selects "word". In "abc",
    // {2, 5} would end at 7, past the text, and {-1, 1} starts before it, so neither inserts
    // anything.
    const Case cases[] = {
        {"emptyTextCursorAtZero", "", TextRange{0, 0}, "****", 2},
        {"selectedWord", "say word now", TextRange{4, 4}, "say **word** now", 2},
        {"cursorMidWord", "abcd", TextRange{2, 0}, "ab****cd", 2},
        {"selectionAtTheEnd", "abc", TextRange{1, 2}, "a**bc**", 2},
        {"noSelection", "abc", std::nullopt, "abc", 0},
        {"pastTheEnd", "abc", TextRange{2, 5}, "abc", 0},
        {"startPastTheEnd", "abc", TextRange{4, 0}, "abc", 0},
        {"negativeLocation", "abc", TextRange{-1, 1}, "abc", 0},
        {"insideAnEmojiSequence", emoji, TextRange{2, 0}, emoji, 0},
        {"endInsideAnEmojiSequence", emoji, TextRange{0, 3}, emoji, 0},
        {"aroundAnEmojiSequence", emoji, TextRange{1, 5}, QString::fromUtf16(u"a**\U0001F468\u200D\U0001F469**b"), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Here the same marker opens and closes. An empty selection leaves the cursor between the
        // two markers, so "" becomes "****" with offset 2.
        const FormattingEdit edit = wrappingEdit(c.text, c.selection, "**", "**");
        EXPECT_EQ(applied(c.text, edit), c.expected);
        EXPECT_EQ(edit.positionOffset, c.offset);
    }
}

TEST(FormattingEdit, WrapsWithDifferentMarkers)
{
    // The offset follows the opening marker alone: 1 for "[" and 4 for "```\n", whatever the
    // closing marker is.
    const FormattingEdit link = wrappingEdit(u"see here", TextRange{4, 4}, "[", "]()");
    EXPECT_EQ(applied("see here", link), "see [here]()");
    EXPECT_EQ(link.positionOffset, 1);

    const FormattingEdit codeBlock = wrappingEdit(u"", TextRange{0, 0}, "```\n", "\n```");
    EXPECT_EQ(applied("", codeBlock), "```\n\n```");
    EXPECT_EQ(codeBlock.positionOffset, 4);
}

TEST(FormattingEdit, PrefixesAndRulesGoAtTheSelectionStart)
{
    using Edit = FormattingEdit (*)(QStringView, std::optional<TextRange>, const QString &);
    struct Case {
        const char *name;
        Edit edit;
        QString marker;
        std::optional<TextRange> selection; // in "one two"
        QString expected;
        qsizetype offset;
    };
    // A rule goes in at the cursor followed by two line feeds, and the offset is that inserted
    // length. For example, "___" at 3 in "one two" gives "one___\n\n two" with offset 5.
    const Case cases[] = {
        // At the selection's start, not at its line's.
        {"listMidLine", prefixingEdit, "* ", TextRange{4, 0}, "one * two", 2},
        // The selected text moves with the marker and stays selected.
        {"numberBeforeASelection", prefixingEdit, "1. ", TextRange{4, 3}, "one 1. two", 3},
        {"quoteWithoutSelection", prefixingEdit, "> ", std::nullopt, "one two", 0},
        {"quotePastTheEnd", prefixingEdit, "> ", TextRange{7, 1}, "one two", 0},
        {"ruleAtTheCursor", ruleEdit, "___", TextRange{3, 0}, "one___\n\n two", 5},
        {"ruleBeforeASelection", ruleEdit, "***", TextRange{4, 3}, "one ***\n\ntwo", 5},
        {"ruleWithoutSelection", ruleEdit, "---", std::nullopt, "one two", 0},
        {"rulePastTheEnd", ruleEdit, "---", TextRange{1, 9}, "one two", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const FormattingEdit edit = c.edit(u"one two", c.selection, c.marker);
        EXPECT_EQ(applied("one two", edit), c.expected);
        EXPECT_EQ(edit.positionOffset, c.offset);
    }
}

TEST(TextLines, FindsTheWholeLineWithItsTerminator)
{
    struct Case {
        const char16_t *text;
        qsizetype index;
        TextRange line;
    };
    // lineRangeAt gives the line holding the index, terminator included. CR LF counts as one
    // terminator, so index 2 or 3 in "ab\r\ncd" both give {0, 4}. U+2028, U+2029 and U+0085 also
    // end a line. The index equal to the text's size belongs to the last line, and empty text
    // gives {0, 0}.
    const Case cases[] = {
        {u"ab\ncd", 0, {0, 3}},
        {u"ab\ncd", 2, {0, 3}},
        {u"ab\ncd", 3, {3, 2}},
        {u"ab\ncd", 5, {3, 2}},
        {u"ab\r\ncd", 2, {0, 4}},
        {u"ab\r\ncd", 3, {0, 4}},
        {u"ab\rcd", 2, {0, 3}},
        {u"ab\u2028cd", 1, {0, 3}},
        {u"ab\u2029cd", 3, {3, 2}},
        {u"ab\u0085cd", 2, {0, 3}},
        {u"\n\n", 1, {1, 1}},
        {u"", 0, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString() + " at " + std::to_string(c.index));
        EXPECT_EQ(lineRangeAt(QString::fromUtf16(c.text), c.index), c.line);
    }
}

TEST(TextLines, KnowsWhereCharactersBegin)
{
    struct Case {
        const char16_t *text;
        qsizetype position;
        bool boundary;
    };
    // Every position from 0 up to the size is a boundary unless it splits one character. The
    // splitting cases are a letter and its combining mark, a surrogate pair, CR LF and a
    // two-indicator flag. A position past the size is never a boundary.
    const Case cases[] = {
        {u"ab", 0, true},
        {u"ab", 1, true},
        {u"ab", 2, true},
        {u"ab", 3, false},
        {u"a\u0301b", 1, false},            // a combining mark belongs to its letter
        {u"a\u0301b", 2, true},
        {u"\U0001F600", 1, false},          // inside a surrogate pair
        {u"a\r\nb", 2, false},              // inside CR LF
        {u"a\r\nb", 3, true},
        {u"x\n\U0001F1EB\U0001F1F7", 4, false}, // inside a flag
        {u"x\u2028y", 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.position));
        EXPECT_EQ(isCharacterBoundary(QString::fromUtf16(c.text), c.position), c.boundary);
    }
}
