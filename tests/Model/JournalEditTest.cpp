#include "Model/JournalEdit.h"

#include <gtest/gtest.h>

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
            EXPECT_TRUE(applied.apply(found->edit));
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
    EXPECT_TRUE(replay.apply(4, 5, "slow"));
    EXPECT_TRUE(replay.apply(replay.size(), 0, " jumps"));
    EXPECT_TRUE(replay.apply(0, 0, QByteArray(10000, '>')));
    EXPECT_TRUE(replay.apply(10000, 3, "A"));
    EXPECT_EQ(replay.text(), QByteArray(10000, '>') + "A slow fox jumps");
}
