#include "Model/UnsavedStretch.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace scrivo;

namespace {

QString text(const char *utf8) { return QString::fromUtf8(utf8); }

// Follows `saved` through `changes` beside a plain copy of the text and a
// plain copy of the saved text, checking after each change that the stretch
// tells whether they differ and gives the saved text back, and that the text
// it follows, kept with a gap, is the plain one.
void follow(const QString &saved, const QString &start, const std::vector<TextChange> &changes, bool differsAtEnd)
{
    UnsavedStretch stretch;
    GapText followed(start);
    stretch.reset(saved, followed);
    QString model = start;
    EXPECT_EQ(stretch.differs(), model != saved);
    EXPECT_EQ(stretch.saved(followed), saved);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(changes[i].fits(followed));
        stretch.apply(changes[i], followed);
        model.replace(changes[i].position, changes[i].removed, changes[i].inserted);
        ASSERT_EQ(followed.text(), model);
        EXPECT_EQ(stretch.differs(), model != saved);
        EXPECT_EQ(stretch.saved(followed), saved);
    }
    EXPECT_EQ(stretch.differs(), differsAtEnd);
}

} // namespace

// Whatever the changes, the stretch says whether the text differs from the
// saved one exactly as comparing them whole would, and gives the saved text
// back whole.
TEST(UnsavedStretch, FollowsTheTextAsAWholeComparisonWould)
{
    const QString post = text("# Title\n\nA first paragraph.\n\nA second one, longer than the first.\n");
    const struct {
        const char *shape;
        QString saved;
        QString start;
        std::vector<TextChange> changes;
        bool differsAtEnd;
    } cases[] = {
        {"nothing changed", post, post, {}, false},
        {"a key typed", post, post, {{12, 0, "x"}}, true},
        {"a key typed and taken back", post, post, {{12, 0, "x"}, {12, 1, ""}}, false},
        {"a word typed and deleted a key at a time",
         post,
         post,
         {{20, 0, "n"}, {21, 0, "e"}, {22, 0, "w"}, {22, 1, ""}, {21, 1, ""}, {20, 1, ""}},
         false},
        {"a letter replaced by itself", post, post, {{2, 1, "T"}}, false},
        {"a letter deleted and typed again", post, post, {{2, 1, ""}, {2, 0, "T"}}, false},
        {"a repeated letter deleted beside its twin", text("aaaa"), text("aaaa"), {{1, 1, ""}, {3, 0, "a"}}, false},
        {"changes at both ends taken back", post, post,
         {{0, 0, ">"}, {post.size() + 1, 0, "end"}, {0, 1, ""}, {post.size(), 3, ""}}, false},
        {"changes at both ends, one taken back", post, post,
         {{0, 0, ">"}, {post.size() + 1, 0, "end"}, {0, 1, ""}}, true},
        {"a change spanning the stretch brings the saved text back",
         post,
         post,
         {{10, 0, "x"}, {30, 2, "yy"}, {5, 30, post.sliced(5, 29)}},
         false},
        {"a change spanning the stretch, the saved text not back",
         post,
         post,
         {{10, 0, "x"}, {30, 2, "yy"}, {5, 30, post.sliced(5, 28)}},
         true},
        {"a change beside the stretch on each side", post, post,
         {{20, 1, "Q"}, {19, 1, "P"}, {21, 1, "R"}, {19, 3, post.sliced(19, 3)}}, false},
        {"everything replaced and put back", post, post, {{0, post.size(), "new"}, {0, 3, post}}, false},
        {"everything replaced", post, post, {{0, post.size(), "new"}}, true},
        {"everything deleted", post, post, {{0, post.size(), ""}}, true},
        {"typed into an empty text and deleted", QString(), QString(), {{0, 0, "abc"}, {0, 3, ""}}, false},
        {"a new post's text", QString(), post, {{3, 2, "xy"}}, true},
        {"a text unlike the saved one typed into it", text("abc"), text("xbz"), {{0, 1, "a"}, {2, 1, "c"}}, false},
        {"a surrogate pair's half replaced and put back", text("a😀b"), text("a😀b"),
         {{2, 1, QString(QChar(0xDE01))}, {2, 1, QString(QChar(0xDE00))}}, false},
        {"a pair typed between pairs", text("😀😀"), text("😀😀"), {{2, 0, text("😁")}}, true},
        {"a pair beside its twin typed and deleted", text("😀😀"), text("😀😀"), {{2, 0, text("😀")}, {0, 2, ""}},
         false},
        {"a pair changed to another sharing its high half", text("x😀y"), text("x😀y"), {{1, 2, text("😁")}},
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shape);
        follow(c.saved, c.start, c.changes, c.differsAtEnd);
    }
}

// Many small changes from a few letters, so that the text keeps meeting the
// saved one again in part or whole: the stretch agrees with whole
// comparisons at each change.
TEST(UnsavedStretch, AgreesWithWholeComparisonsOverManyChanges)
{
    std::mt19937 random(49);
    const QString letters = text("ab😀");
    const auto some = [&](int most) {
        QString made;
        const int count = std::uniform_int_distribution<int>(0, most)(random);
        for (int i = 0; i < count; ++i)
            made += letters.at(std::uniform_int_distribution<int>(0, int(letters.size()) - 1)(random));
        return made;
    };
    const QString saved = text("abba😀ab😀baab");
    std::vector<TextChange> changes;
    QString model = saved;
    int met = 0;
    for (int i = 0; i < 3000; ++i) {
        const qsizetype at = std::uniform_int_distribution<qsizetype>(0, model.size())(random);
        const qsizetype removed = std::uniform_int_distribution<qsizetype>(0, std::min<qsizetype>(3, model.size() - at))(random);
        TextChange change{at, removed, some(2)};
        // Now and then the whole saved text comes back.
        if (i % 97 == 96)
            change = {0, model.size(), saved};
        changes.push_back(change);
        model.replace(change.position, change.removed, change.inserted);
        met += model == saved;
    }
    ASSERT_GT(met, 20);
    follow(saved, saved, changes, model != saved);
}

// The stretch holds only what differs: after a save nothing of the text is
// held, so the text itself stays its own (a change moves it in place).
TEST(UnsavedStretch, HoldsNothingOfATextEqualToTheSavedOne)
{
    const QString saved = text("one two three");
    GapText post(saved);
    UnsavedStretch stretch;
    stretch.reset(saved, post);
    EXPECT_TRUE(post.isDetached());
    stretch.apply({4, 3, "2"}, post);
    EXPECT_TRUE(post.isDetached());
    EXPECT_EQ(post.text(), text("one 2 three"));
    EXPECT_TRUE(stretch.differs());
}

// A text replaced as a whole is measured against the saved text as it was,
// whether it differed from it before or not.
TEST(UnsavedStretch, AReplacedTextIsMeasuredAgainstTheSavedOne)
{
    const QString saved = text("saved text");
    const struct {
        const char *shape;
        QString before;
        QString after;
    } cases[] = {
        {"the same text pushed again", saved, saved},
        {"another text over the saved one", saved, text("other")},
        {"another text over a changed one", text("saved text!"), text("other")},
        {"the saved text over a changed one", text("saved text!"), saved},
        {"an empty text", text("saved"), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shape);
        UnsavedStretch stretch;
        stretch.reset(saved, GapText(c.before));
        stretch.replace(GapText(c.before), c.after);
        EXPECT_EQ(stretch.differs(), c.after != saved);
        EXPECT_EQ(stretch.saved(GapText(c.after)), saved);
    }
}
