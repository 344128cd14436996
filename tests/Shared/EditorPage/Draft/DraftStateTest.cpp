#include "Shared/EditorPage/Draft/DraftState.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>

using namespace scrivo;

// The draft's text, kept with a gap where it is edited, reads as a plain
// copy of the text changed the same way, whatever the edits (narrowed as the
// draft narrows the text area's changes), the saves and the replacements in
// between; where it differs from the saved text is what comparing them
// whole says.
TEST(DraftState, FollowsEditsSavesAndReplacementsAsAPlainText)
{
    std::mt19937 random(49);
    const auto pick = [&](qsizetype most) { return std::uniform_int_distribution<qsizetype>(0, most)(random); };
    const QString letters[] = {"a", "b", " ", "\n", QString::fromUtf8("😀"), QString::fromUtf8("é")};
    const auto some = [&](int most) {
        QString made;
        for (qsizetype i = pick(most); i > 0; --i)
            made += letters[pick(std::size(letters) - 1)];
        return made;
    };
    // Never inside a pair of surrogates, as the text area reports it.
    const auto boundary = [](const QString &text, qsizetype at) {
        return at > 0 && at < text.size() && text.at(at).isLowSurrogate() ? at - 1 : at;
    };
    DraftState state;
    QString model = QString::fromUtf8("# A post\n\nIts first paragraph, 😀 and é.\n");
    state.replaceText(model);
    state.unsaved.reset(model, state.markdown());
    QString saved = model;
    int savedAgain = 0;
    for (int step = 0; step < 2000; ++step) {
        SCOPED_TRACE(step);
        if (step % 211 == 210) {
            // A save of the text as it is now.
            saved = model;
            state.unsaved.reset(saved, state.markdown());
        } else if (step % 157 == 156) {
            // The text area pushes its whole text: now and then the very same.
            const QString pushed = pick(1) == 0 ? QString(model.constData(), model.size()) : some(40);
            const DraftChanges changes = state.replaceText(pushed);
            EXPECT_EQ(changes.text, pushed != model);
            model = pushed;
        } else {
            const qsizetype at = boundary(model, pick(model.size()));
            const qsizetype end = boundary(model, at + pick(std::min<qsizetype>(model.size() - at, 6)));
            // A restyled stretch comes as replaced by itself and more.
            const bool restyled = pick(4) == 0;
            const TextChange change{at, end - at, restyled ? model.sliced(at, end - at) + some(2) : some(3)};
            ASSERT_TRUE(change.fits(state.markdown()));
            const TextChange narrowed = change.narrowedTo(state.markdown());
            ASSERT_EQ(narrowed, change.narrowedTo(model));
            if (narrowed.removed > 0 || !narrowed.inserted.isEmpty())
                state.editText(narrowed);
            model.replace(change.position, change.removed, change.inserted);
        }
        ASSERT_EQ(state.markdown().size(), model.size());
        ASSERT_EQ(state.markdown().text(), model);
        ASSERT_EQ(state.unsaved.differs(), model != saved);
        ASSERT_EQ(state.unsaved.saved(state.markdown()), saved);
        savedAgain += model == saved && step % 211 != 210;
    }
    EXPECT_GT(savedAgain, 0) << "the edits never came back to the saved text";
}

// The text handed out to the text area is known when it comes back (the
// text area's echo) without comparing it, and changes nothing; once the
// text has changed, it is an older text, and coming back it replaces the
// text like any other.
TEST(DraftState, KnowsTheEchoOfTheTextItHandedOutUntilTheTextChanges)
{
    DraftState state;
    ASSERT_TRUE(state.replaceText(QStringLiteral("one two")).text);
    state.unsaved.reset(QStringLiteral("one two"), state.markdown());

    const QString shown = state.handOut();
    EXPECT_EQ(shown, QStringLiteral("one two"));
    EXPECT_TRUE(state.handOut().isSharedWith(shown)) << "handed out again as it was, not made again";
    EXPECT_FALSE(state.replaceText(shown).text);
    state.dropUnsharedHandOut();
    EXPECT_FALSE(shown.isDetached()) << "let go while the text area still holds it";
    EXPECT_FALSE(state.replaceText(shown).text);
    EXPECT_FALSE(state.replaceText(QStringLiteral("one ") + QStringLiteral("two")).text) << "the same text again";
    EXPECT_FALSE(state.unsaved.differs());

    state.editText({3, 0, QStringLiteral("!")});
    EXPECT_TRUE(shown.isDetached()) << "an older text is kept after an edit";
    EXPECT_TRUE(state.replaceText(shown).text);
    EXPECT_EQ(state.markdown().text(), QStringLiteral("one two"));
    EXPECT_FALSE(state.unsaved.differs());

    const QString again = state.handOut();
    ASSERT_TRUE(state.replaceText(QStringLiteral("three")).text);
    EXPECT_TRUE(again.isDetached()) << "an older text is kept after a replacement";
    EXPECT_TRUE(state.replaceText(again).text);
    EXPECT_EQ(state.markdown().text(), QStringLiteral("one two"));
}
