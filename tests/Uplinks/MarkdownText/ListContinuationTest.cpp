/*
 * Tests continueBulletedList and continueNumberedList. Each takes text, a selection and what was
 * just typed, and returns the text and selection after a Return that may continue or end a list
 * item. The typed text is already in the text handed in, just before the cursor. Each table row
 * marks the cursor with "|". withCursor strips that mark and returns its position, and
 * expectContinues checks the result with a zero-length selection there. Any typed text other than
 * a lone line feed leaves the text unchanged.
 */
#include "Uplinks/MarkdownText/ListContinuation.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace scrivo;

namespace {

// Text, cursor and the typed text in; text and cursor out. "|" marks the cursor.
struct Case {
    const char *name;
    // Text with "|" at the cursor; typed is already in it before the "|".
    const char16_t *before;
    const char16_t *typed;
    // Expected text, with "|" where the cursor should end up.
    const char16_t *after;
};

// Lets gtest print a failing case by its name instead of its raw bytes.
std::ostream &operator<<(std::ostream &out, const Case &c) { return out << c.name; }

// Splits "ab|c" into "abc" and 2.
std::pair<QString, qsizetype> withCursor(const char16_t *marked)
{
    QString text = QString::fromUtf16(marked);
    // Only the first "|" is taken as the cursor. A row without one is reported as a failure here.
    const qsizetype cursor = text.indexOf(u'|');
    EXPECT_GE(cursor, 0) << "no cursor in the case";
    text.remove(cursor, 1);
    return {text, cursor};
}

void expectContinues(const Case &c, const std::function<ContinuedText(const QString &, TextRange, const QString &)> &f)
{
    const auto [text, cursor] = withCursor(c.before);
    const auto [expectedText, expectedCursor] = withCursor(c.after);
    // The cursor becomes a zero-length selection at that position.
    const ContinuedText result = f(text, {cursor, 0}, QString::fromUtf16(c.typed));
    EXPECT_EQ(result.text, expectedText);
    EXPECT_EQ(result.selection, (TextRange{expectedCursor, 0}));
}

// One parameterized fixture per function, each instantiated with its own table below.
class BulletedListContinuation : public ::testing::TestWithParam<Case> {};
class NumberedListContinuation : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(BulletedListContinuation, ContinuesOrEndsTheList) { expectContinues(GetParam(), continueBulletedList); }
TEST_P(NumberedListContinuation, ContinuesOrEndsTheList) { expectContinues(GetParam(), continueNumberedList); }

// Continuing a bulleted item repeats its "- " or "* " marker on the new line. An item holding only
// its marker is removed and the list ends. For example, "- a\n- \n" with the cursor at 7 becomes
// "- a\n\n" with the cursor at 5. The marker needs one blank after it; with two blanks, the second
// counts as content and the item continues. After a hard break, the marker is found on the line
// the break continues.
INSTANTIATE_TEST_SUITE_P(
    Cases, BulletedListContinuation,
    ::testing::Values(
        Case{"hyphenItem", u"- a\n|", u"\n", u"- a\n- |"},
        Case{"asteriskItem", u"* a\n|", u"\n", u"* a\n* |"},
        Case{"itemBetweenLines", u"x\n- ab\n|\ny", u"\n", u"x\n- ab\n- |\ny"},
        Case{"emptyItemEndsTheList", u"- a\n- \n|", u"\n", u"- a\n\n|"},
        Case{"emptyItemWithTextAfterTheCursor", u"- \n|abc", u"\n", u"\n|abc"},
        Case{"markerWithTwoBlanksIsContent", u"-  \n|", u"\n", u"-  \n- |"},
        Case{"markerWithoutBlank", u"-\n|", u"\n", u"-\n|"},
        Case{"ruleLine", u"---\n|", u"\n", u"---\n|"},
        Case{"numberedItemIsNotABullet", u"1. a\n|", u"\n", u"1. a\n|"},
        Case{"bulletBeforeANumber", u"- 1. a\n|", u"\n", u"- 1. a\n- |"},
        Case{"emojiInTheItem", u"- \U0001F600\n|", u"\n", u"- \U0001F600\n- |"},
        Case{"emojiOnTheLineBefore", u"\U0001F600\n- a\n|", u"\n", u"\U0001F600\n- a\n- |"},
        Case{"emojiBeforeTheMarker", u"\U0001F600- a\n|", u"\n", u"\U0001F600- a\n|"},
        Case{"combiningMarkOnTheBlank", u"- \u0301a\n|", u"\n", u"- \u0301a\n|"},
        // A CR LF pair is one character, so the LF alone is not one.
        Case{"crlf", u"- a\r\n|", u"\n", u"- a\r\n|"},
        Case{"locationZero", u"|- a\n", u"\n", u"|- a\n"},
        Case{"otherKey", u"- a\n|", u"b", u"- a\n|"},
        Case{"pasteEndingInALineFeed", u"- a\n|", u"a\n", u"- a\n|"},
        Case{"lineSeparator", u"- a\u2028|", u"\n", u"- a\u2028|"},
        Case{"afterAHardBreak", u"- a\\\nb\n|", u"\n", u"- a\\\nb\n- |"},
        Case{"afterTwoHardBreaksOfBlanks", u"* a  \nb  \nc\n|", u"\n", u"* a  \nb  \nc\n* |"},
        Case{"afterAnEscapedBackslash", u"- a\\\\\nb\n|", u"\n", u"- a\\\\\nb\n|"},
        Case{"hardBreakOutsideAList", u"a\\\nb\n|", u"\n", u"a\\\nb\n|"}),
    [](const auto &info) { return std::string(info.param.name); });

// The new number is one more than the item's, so "9." gives "10." and "007." gives "8.". The
// largest signed 64-bit number cannot grow, and numbers past that range are not continued. Only
// ASCII digits count, so a number written in other digits is left alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberedListContinuation,
    ::testing::Values(
        Case{"firstItem", u"1. a\n|", u"\n", u"1. a\n2. |"},
        Case{"nineToTen", u"9. a\n|", u"\n", u"9. a\n10. |"},
        Case{"leadingZerosAreLost", u"007. a\n|", u"\n", u"007. a\n8. |"},
        Case{"itemBetweenLines", u"x\n3. ab\n|\ny", u"\n", u"x\n3. ab\n4. |\ny"},
        Case{"largest64BitNumberCannotGrow", u"9223372036854775807. a\n|", u"\n", u"9223372036854775807. a\n|"},
        Case{"pastThe64BitRange", u"99999999999999999999. a\n|", u"\n", u"99999999999999999999. a\n|"},
        Case{"emptyItemEndsTheList", u"1. a\n2. \n|", u"\n", u"1. a\n\n|"},
        Case{"emptyItemWithTextAfterTheCursor", u"1. \n|abc", u"\n", u"\n|abc"},
        // The blank the pattern wants is the line feed itself.
        Case{"numberAndDotOnly", u"x\n1.\n|y", u"\n", u"x\n|y"},
        Case{"dotWithoutNumber", u". a\n|", u"\n", u". a\n|"},
        Case{"otherDigits", u"\u0661. a\n|", u"\n", u"\u0661. a\n|"},
        Case{"bulletItemIsNotNumbered", u"- a\n|", u"\n", u"- a\n|"},
        Case{"emojiOnTheLineBefore", u"\U0001F600\n1. a\n|", u"\n", u"\U0001F600\n1. a\n2. |"},
        Case{"emojiBeforeTheMarker", u"\U0001F600 1. a\n|", u"\n", u"\U0001F600 1. a\n|"},
        Case{"crlf", u"1. a\r\n|", u"\n", u"1. a\r\n|"},
        Case{"locationZero", u"|1. a\n", u"\n", u"|1. a\n"},
        Case{"otherKey", u"1. a\n|", u" ", u"1. a\n|"},
        Case{"pasteEndingInALineFeed", u"1. a\n|", u"2. b\n", u"1. a\n|"},
        Case{"afterAHardBreak", u"4. a\\\nb\n|", u"\n", u"4. a\\\nb\n5. |"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ListContinuation, KeepsTheSelectionLength)
{
    // Return typed over a selection replaces it; the length handed in comes back.
    const ContinuedText bullet = continueBulletedList(QStringLiteral("- a\nb"), {4, 1}, QStringLiteral("\n"));
    EXPECT_EQ(bullet.text, QStringLiteral("- a\n- b"));
    // {4, 1} selects "b". Inserting "- " before it moves the start by 2, to 6, and the length
    // stays 1. The numbered case adds "5. ", so its start moves from 5 to 8.
    EXPECT_EQ(bullet.selection, (TextRange{6, 1}));
    const ContinuedText number = continueNumberedList(QStringLiteral("4. a\nb"), {5, 1}, QStringLiteral("\n"));
    EXPECT_EQ(number.text, QStringLiteral("4. a\n5. b"));
    EXPECT_EQ(number.selection, (TextRange{8, 1}));
}

TEST(ListContinuation, AppliedInTurnAfterReturn)
{
    // A bullet whose text starts with a number marker: the numbered step finds
    // no marker at the start of the new line's predecessor and changes nothing.
    const QString text = QStringLiteral("- 1. a\n");
    // The bullet step adds "- " and moves the cursor to 9. The numbered step then finds "- 1. a"
    // on the line before, which does not start with a number marker, so it leaves the text as it
    // is.
    const ContinuedText bulleted = continueBulletedList(text, {7, 0}, QStringLiteral("\n"));
    const ContinuedText both = continueNumberedList(bulleted.text, bulleted.selection, QStringLiteral("\n"));
    EXPECT_EQ(both.text, QStringLiteral("- 1. a\n- "));
    EXPECT_EQ(both.selection, (TextRange{9, 0}));
}

TEST(ListContinuation, CursorPastTheTextChangesNothing)
{
    const QString text = QStringLiteral("- a\n");
    // Offset 9 lies past the 4-unit text, and both functions hand back the text and selection
    // unchanged.
    for (const auto &f : {continueBulletedList, continueNumberedList}) {
        const ContinuedText result = f(text, {9, 0}, QStringLiteral("\n"));
        EXPECT_EQ(result.text, text);
        EXPECT_EQ(result.selection, (TextRange{9, 0}));
    }
}
