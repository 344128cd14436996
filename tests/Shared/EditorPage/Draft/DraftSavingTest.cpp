#include "support/HeldDraftFixture.h"

#include <QScopeGuard>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace scrivo;
using namespace scrivo::test;

namespace {

// The saving side of a draft, on post 11 as the draft has just read it.
class DraftSavingTest : public HeldDraftTest {
protected:
    void SetUp() override
    {
        HeldDraftTest::SetUp();
        details = Details::fromJson(post.current());
        draft.replaceText("Hello\n");
        saving->loaded(details, markdown.text(), false);
    }

    // The author typed `text`; it is saved at once. Whether it reached the service.
    bool typeAndSave(const QString &text)
    {
        draft.replaceText(text);
        saving->textChanged();
        autosave->changed();
        auto ended = std::make_shared<std::optional<bool>>();
        autosave->saveNow([ended](bool saved) { *ended = saved; });
        EXPECT_TRUE(waitFor([&] { return ended->has_value(); }));
        return ended->value_or(false);
    }
};

} // namespace

TEST_F(DraftSavingTest, AConfirmedSaveIsMergedIntoTheDraftBeforeItIsAnnouncedAndBecomesTheSavedSide)
{
    EXPECT_FALSE(saving->differsFromSaved()) << "what was read is what the service holds";
    ASSERT_TRUE(typeAndSave("Changed\n"));
    EXPECT_TRUE(postHolds("Changed\n"));
    // The journal hears of the send before it goes; the draft holds the
    // answer before anyone hears of the save; the entry is settled last.
    EXPECT_EQ(events, (std::vector<std::string>{"journal unsent", "replace", "saved 11", "journal sent"}));
    EXPECT_EQ(details.draftUpdatedAt, version());
    EXPECT_EQ(saving->journalBase(), version());
    EXPECT_FALSE(saving->differsFromSaved());
    EXPECT_FALSE(saving->stopped());
}

// The saved side follows the draft's changes instead of keeping the text it
// saved: the draft's text is held once after a read and after a save (a key
// then changes it in place, without a copy of it), and typing back to what
// the service holds leaves nothing to save.
TEST_F(DraftSavingTest, TheSavedSideFollowsTheDraftsChangesAndKeepsNoCopyOfItsText)
{
    EXPECT_TRUE(markdown.isDetached()) << "after the read";
    ASSERT_TRUE(typeAndSave("Changed\n"));
    EXPECT_TRUE(markdown.isDetached()) << "after the save";
    EXPECT_FALSE(saving->differsFromSaved());

    draft.editText({7, 0, "!"});
    EXPECT_TRUE(saving->differsFromSaved());
    draft.editText({0, 0, "Un"});
    draft.editText({9, 1, ""});
    EXPECT_EQ(markdown.text(), "UnChanged\n");
    EXPECT_TRUE(saving->differsFromSaved());
    draft.editText({0, 3, "C"});
    EXPECT_FALSE(saving->differsFromSaved()) << "typed back to the saved text";

    // A text replaced as a whole is still measured against the saved one.
    draft.replaceText("Other\n");
    EXPECT_TRUE(saving->differsFromSaved());
    draft.replaceText("Changed\n");
    EXPECT_FALSE(saving->differsFromSaved());
}

// A save takes its own copy of the text when it starts: while it is out,
// nothing shares the draft's text, so a key typed meanwhile changes the
// draft's text in place (no copy of it), and what was sent stays as it was.
TEST_F(DraftSavingTest, AKeyTypedWhileASaveIsOutLeavesTheSentTextAsItWasAndSharesNothingWithIt)
{
    auto gate = std::make_shared<Gate>();
    const auto release = qScopeGuard([gate] { gate->open(); });
    fake.on("PUT", "/api/v1/drafts/11", [this, gate](const RecordedRequest &r) {
        return Reply::json(200, post.save(Json::parse(r.body)).dump()).heldBy(gate);
    });
    draft.replaceText("Sent text\n");
    saving->textChanged();
    autosave->changed();
    std::optional<bool> ended;
    autosave->saveNow([&ended](bool saved) { ended = saved; });
    ASSERT_TRUE(waitFor([&] { return !draftRequests().empty() && draftRequests().back().method == "PUT"; }));

    EXPECT_TRUE(markdown.isDetached()) << "the save shares the draft's text";
    draft.editText({4, 0, "!"});
    saving->textChanged();
    EXPECT_TRUE(markdown.isDetached());
    gate->open();
    ASSERT_TRUE(waitFor([&] { return ended.has_value(); }));
    EXPECT_TRUE(*ended);
    EXPECT_TRUE(postHolds("Sent text\n")) << "the key reached what was sent";
    EXPECT_EQ(markdown.text(), "Sent! text\n");
    EXPECT_TRUE(saving->differsFromSaved()) << "the key is left to save";
    EXPECT_TRUE(markdown.isDetached()) << "the save keeps no copy once it has ended";
}

TEST_F(DraftSavingTest, APostChangedElsewhereStopsSavingUntilKeepMineWritesOverThatVersion)
{
    const std::string read = version();
    post.changeElsewhere("Theirs\n");
    const std::string theirs = version();
    EXPECT_FALSE(typeAndSave("Mine\n"));
    ASSERT_TRUE(saving->conflict());
    EXPECT_EQ(saving->conflict()->draftUpdatedAt, theirs);
    EXPECT_EQ(saving->whyStopped(), SaveStatus::conflictReason());
    EXPECT_TRUE(autosave->isSuspendedFor(DraftAutosave::Suspension::conflict));
    EXPECT_TRUE(postHolds("Theirs\n")) << "nothing is sent over their version";
    EXPECT_EQ(saving->journalBase(), read);

    note(saving->keepMine());
    EXPECT_FALSE(saving->conflict());
    EXPECT_EQ(saving->journalBase(), theirs) << "the text now builds on their version";
    ASSERT_TRUE(waitFor([&] { return postHolds("Mine\n"); }));
    ASSERT_TRUE(waitFor([&] { return !saving->differsFromSaved(); }));
    EXPECT_EQ(saving->journalBase(), version());
    EXPECT_FALSE(autosave->isSuspended());
}

TEST_F(DraftSavingTest, TakeTheirsKeepsSavingStoppedUntilTheirVersionIsRead)
{
    post.changeElsewhere("Theirs\n");
    EXPECT_FALSE(typeAndSave("Mine\n"));
    ASSERT_TRUE(saving->takeTheirs());
    EXPECT_FALSE(saving->conflict());
    EXPECT_FALSE(saving->whyStopped());
    EXPECT_TRUE(autosave->isSuspendedFor(DraftAutosave::Suspension::conflict))
        << "nothing of the author's text goes over their version before the draft holds it";
    EXPECT_FALSE(saving->takeTheirs()) << "no conflict is left to give up";
    pause->advanceBy(std::chrono::minutes(1));
    EXPECT_FALSE(autosave->isSaving());
}

TEST_F(DraftSavingTest, SaveAsNewPostCreatesAPostOfItsOwnAndLeavesTheChangedOneAsItIs)
{
    post.changeElsewhere("Theirs\n");
    EXPECT_FALSE(typeAndSave("Mine\n"));
    ASSERT_TRUE(saving->stopped());
    events.clear();
    note(saving->saveAsNewPost());
    EXPECT_EQ(details.id, -1);
    EXPECT_FALSE(saving->stopped());
    EXPECT_TRUE(saving->differsFromSaved()) << "nothing of the new post is on the service";
    ASSERT_TRUE(waitFor([&] { return details.id == 500; }));
    EXPECT_FALSE(saving->differsFromSaved());
    const auto created = draftRequests().back();
    EXPECT_EQ(created.method, "POST");
    EXPECT_EQ(Json::parse(created.body)["draft_body"], documentOf("Mine\n"));
    EXPECT_TRUE(postHolds("Theirs\n"));
    EXPECT_EQ(events.front(), "replace");
    EXPECT_EQ(events.back(), "journal sent");
}
