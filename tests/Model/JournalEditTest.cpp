#include "Model/JournalEdit.h"

#include <gtest/gtest.h>

#include <vector>

using namespace scrivo;

namespace {

QString text(const char *utf8) { return QString::fromUtf8(utf8); }

} // namespace

// The edit found between two texts, in UTF-8, applied to the first text's
// UTF-8, gives the second; it is the one stretch where they differ, and it
// never splits a character, whatever the anchor it is measured from.
TEST(JournalEdit, TheEditFoundTurnsTheTextIntoTheNewOne)
{
    const struct {
        const char *shape;
        QString before;
        QString after;
        qsizetype at;
        qsizetype removed;
        const char *inserted;
    } cases[] = {
        {"typed at the end", text("Hello"), text("Hello!"), 5, 0, "!"},
        {"typed at the start", text("ello"), text("Hello"), 0, 0, "H"},
        {"removed in the middle", text("Hel-lo"), text("Hello"), 3, 1, ""},
        {"replaced", text("a cat sat"), text("a dog sat"), 2, 3, "dog"},
        {"after wide characters", text("é😀x"), text("é😀yx"), 6, 0, "y"},
        {"a character beside the same surrogate", text("😀"), text("😁"), 0, 4, "😁"},
        {"everything", text("old"), text("new text"), 0, 3, "new text"},
        {"to nothing", text("gone"), QString(), 0, 4, ""},
        {"a repeated letter", text("aaa"), text("aaaa"), 3, 0, "a"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shape);
        for (qsizetype anchor : {qsizetype(0), c.before.size()}) {
            const JournalEdit::Anchor from{anchor, utf8Length(QStringView(c.before).first(anchor))};
            const auto found = JournalEdit::between(c.before, c.after, from);
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->edit, (JournalEdit{c.at, c.removed, QByteArray(c.inserted)}));
            JournalText applied(c.before.toUtf8());
            EXPECT_EQ(applied.apply(found->edit), JournalText::Misfit::none);
            EXPECT_EQ(applied.text(), c.after.toUtf8());
            // The anchor for the next edit is where this one ends.
            EXPECT_EQ(found->end.offset, utf8Length(QStringView(c.after).first(found->end.position)));
            EXPECT_EQ(found->end.offset, c.at + qsizetype(std::strlen(c.inserted)));
        }
    }
    EXPECT_FALSE(JournalEdit::between(text("same"), text("same"), {}).has_value());
}

// Edits applied one after another, near and far from each other, give the
// text they were made on.
TEST(JournalEdit, EditsAppliedInOrderGiveTheText)
{
    JournalText replay(QByteArray("The quick fox"));
    using enum JournalText::Misfit;
    EXPECT_EQ(replay.apply(4, 5, "slow"), none);
    EXPECT_EQ(replay.apply(replay.size(), 0, " jumps"), none);
    EXPECT_EQ(replay.apply(0, 0, QByteArray(10000, '>')), none);
    EXPECT_EQ(replay.apply(10000, 3, "A"), none);
    EXPECT_EQ(replay.text(), QByteArray(10000, '>') + "A slow fox jumps");
}

// An edit that does not fit its text (only a damaged file holds one) is not
// applied, and says why; the text stays as it was, gap or no gap.
TEST(JournalEdit, AnEditThatDoesNotFitItsTextIsRefused)
{
    using enum JournalText::Misfit;
    // "Bé😀!" is B, é in 2 bytes, 😀 in 4, !: 8 bytes.
    const QByteArray copy = QString::fromUtf8("Bé😀!").toUtf8();
    ASSERT_EQ(copy.size(), 8);
    const struct {
        const char *edit;
        qsizetype at;
        qsizetype removed;
        QByteArray inserted;
        JournalText::Misfit misfit;
    } cases[] = {
        {"fits at the start", 0, 0, "A", none},
        {"fits at the end", 8, 0, "?", none},
        {"replaces a whole character", 3, 4, "x", none},
        {"inserts a character", 1, 0, "ü", none},
        {"an offset past the end", 9, 0, "x", outOfRange},
        {"a negative offset", -1, 0, "x", outOfRange},
        {"a negative length", 2, -1, "x", outOfRange},
        {"a length past the end", 7, 2, "", outOfRange},
        {"an offset inside a two-byte character", 2, 0, "x", splitsACharacter},
        {"an offset inside a four-byte character", 5, 1, "", splitsACharacter},
        {"an end inside a character", 0, 2, "", splitsACharacter},
        {"a lone lead byte", 8, 0, "\xC3", notUtf8},
        {"a lone continuation byte", 0, 0, "\xA9", notUtf8},
        {"an overlong form", 0, 0, "\xC0\xAF", notUtf8},
        {"a surrogate", 0, 0, "\xED\xA0\x80", notUtf8},
        {"past U+10FFFF", 0, 0, "\xF4\x90\x80\x80", notUtf8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.edit);
        for (qsizetype gapAt : {qsizetype(-1), qsizetype(1), qsizetype(7)}) {
            JournalText text(copy);
            QByteArray expected = copy;
            if (gapAt >= 0) {
                // A gap left by an earlier edit, before or after this one.
                ASSERT_EQ(text.apply(gapAt, 0, ""), none);
            }
            EXPECT_EQ(text.apply(c.at, c.removed, c.inserted), c.misfit);
            if (c.misfit == none)
                expected.replace(c.at, c.removed, c.inserted);
            EXPECT_EQ(text.text(), expected);
            EXPECT_EQ(isWellFormedUtf8(text.text()), true);
        }
    }
    EXPECT_TRUE(isWellFormedUtf8(QByteArray("\xF0\x9F\x98\x80 \xE2\x9C\x93 \xC3\xA9")));
}

