/*
 * Checks MarkPositions, which indexes where each kind of mark character stands in a text and
 * answers the nearest mark of a kind at or before, or at or after, a place, with -1 when there is
 * none. One test traces fixed answers on a short text. The other applies random edits through
 * edit() and requires every answer to match a fresh reset() of the edited text.
 */
#include "Uplinks/MarkdownText/MarkPositions.h"

#include <gtest/gtest.h>

#include <QString>

#include <random>

using namespace scrivo;

namespace {

// Every query a fresh reset answers, for every place of the text.
void expectAsFresh(const MarkPositions &kept, const QString &text)
{
    // The reference is rebuilt from scratch on each call, so it never shares state with the edited
    // index; places run from -1 to the text's size so both out-of-range ends are compared too.
    MarkPositions fresh;
    fresh.reset(text);
    for (int kind = 0; kind < markCount; ++kind)
        for (qsizetype at = -1; at <= text.size(); ++at) {
            ASSERT_EQ(kept.lastAtOrBefore(Mark(kind), at), fresh.lastAtOrBefore(Mark(kind), at)) << kind << " " << at;
            ASSERT_EQ(kept.firstAtOrAfter(Mark(kind), at), fresh.firstAtOrAfter(Mark(kind), at)) << kind << " " << at;
        }
}

} // namespace

TEST(MarkPositions, FindsTheNearestMarkOfEachKind)
{
    MarkPositions marks;
    marks.reset(u"a`b_[c]>`");
    EXPECT_EQ(marks.lastAtOrBefore(Mark::backtick, 0), -1);
    // In "a`b_[c]>`" the backticks stand at 1 and 8, so looking back from 7 finds 1.
    EXPECT_EQ(marks.lastAtOrBefore(Mark::backtick, 7), 1);
    EXPECT_EQ(marks.firstAtOrAfter(Mark::backtick, 2), 8);
    // The text is nine units long, so nothing lies at or after 9 and the answer is -1.
    EXPECT_EQ(marks.firstAtOrAfter(Mark::backtick, 9), -1);
    // Both '[' at 4 and ']' at 6 count as bracket marks, so looking back from 9 finds 6.
    EXPECT_EQ(marks.lastAtOrBefore(Mark::bracket, 9), 6);
    EXPECT_EQ(marks.firstAtOrAfter(Mark::bracket, 0), 4);
    EXPECT_EQ(marks.firstAtOrAfter(Mark::underscore, 0), 3);
    // A place far past the end still finds the '>' at 7.
    EXPECT_EQ(marks.lastAtOrBefore(Mark::closingAngle, 100), 7);
}

TEST(MarkPositions, EditsKeepThemAsAFreshReadingFindsThem)
{
    // The empty piece lets an edit be a pure removal, and "`_[" puts several marks in at once.
    const QString pieces[] = {"`", "_", "[", "]", ">", "<", "ab", "`_[", "", "\n"};
    std::mt19937 random(11);
    auto pick = [&](qsizetype bound) { return std::uniform_int_distribution<qsizetype>(0, bound - 1)(random); };
    QString text = "x`y_z[w]>";
    MarkPositions marks;
    marks.reset(text);
    for (int step = 0; step < 300 && !HasFailure(); ++step) {
        // The place may equal the size, so text can be appended at the end.
        const qsizetype at = pick(text.size() + 1);
        // Clipped so the removed stretch never runs past the end of the text.
        const qsizetype removed = std::min(text.size() - at, pick(4));
        const QString inserted = pieces[pick(std::size(pieces))] + pieces[pick(std::size(pieces))];
        text.replace(at, removed, inserted);
        // The index gets the same place, count and inserted text as the string, so both describe
        // the same edit.
        marks.edit(at, removed, inserted);
        expectAsFresh(marks, text);
    }
}
