#include "support/HeldDraftFixture.h"

#include <string>
#include <vector>

using namespace scrivo;
using namespace scrivo::test;

namespace {

// Opening a post into a draft held by the test (see HeldDraftTest); post 12
// is one the service no longer has.
class DraftOpeningTest : public HeldDraftTest {
protected:
    void SetUp() override
    {
        HeldDraftTest::SetUp();
        fake.on("GET", "/api/v1/drafts/12", Reply::json(404, R"({"error":"Not found"})"));
    }

    void read(std::int64_t id)
    {
        opening->read(live, id, MarkdownSyntax{}, owner);
        ASSERT_TRUE(opening->isLoading()) << "read-only from the moment the read starts";
        ASSERT_TRUE(waitFor([&] { return !opening->isLoading(); }));
    }

    DraftOpening::Recovered left{"Left title", "Left subtitle", "Left behind\n"};
};

} // namespace

TEST_F(DraftOpeningTest, AReadPostIsTheDraftsTextAndTheSavedSideAndALaterReadReplacesIt)
{
    read(11);
    EXPECT_EQ(details.id, 11);
    EXPECT_EQ(markdown.text(), "Hello\n");
    EXPECT_FALSE(saving->differsFromSaved());
    EXPECT_FALSE(autosave->hasPendingChange()) << "an opened post is no change";
    post.changeElsewhere("Changed elsewhere\n");
    read(11);
    EXPECT_EQ(events, (std::vector<std::string>{"take", "show", "take", "show again"}));
    EXPECT_EQ(markdown.text(), "Changed elsewhere\n");
    EXPECT_FALSE(saving->differsFromSaved());
    EXPECT_FALSE(opening->failure());
    // The same text read again replaces the details alone: the journal is
    // not handed the text again.
    events.clear();
    read(11);
    EXPECT_EQ(events, (std::vector<std::string>{"replace", "show again"}));
}

TEST_F(DraftOpeningTest, RecoveredTextGoesOverItsPostOnceReadAsTheAuthorsChange)
{
    const auto serviceBody = post.current()["draft_body"];
    opening->recover(left);
    EXPECT_TRUE(opening->isRecovered());
    EXPECT_TRUE(opening->waitsForPost());
    read(11);
    EXPECT_FALSE(opening->waitsForPost());
    EXPECT_EQ(details.id, 11);
    EXPECT_EQ(details.draftTitle, "Left title");
    EXPECT_EQ(details.draftSubtitle, "Left subtitle");
    EXPECT_EQ(markdown.text(), "Left behind\n");
    EXPECT_TRUE(saving->differsFromSaved()) << "the service still holds its own text";
    EXPECT_TRUE(autosave->isSaving() || autosave->hasPendingChange()) << "it goes out without a pause";
    // The text shown is the draft's; it is no loaded body to be taken as the service's.
    EXPECT_FALSE(opening->loadedBodyShownOtherwise(markdown, "Left behind\r\n"));
    // The version read now is not one the text was based on (nothing says
    // which that was here): the save's check takes it as a change made
    // elsewhere, and nothing is written over it.
    ASSERT_TRUE(waitFor([&] { return saving->conflict().has_value(); }));
    EXPECT_EQ(post.current()["draft_body"], serviceBody);
}

TEST_F(DraftOpeningTest, APostThatCannotBeOpenedLeavesTheDraftReadOnlyWithWhy)
{
    read(12);
    ASSERT_TRUE(opening->failure());
    EXPECT_TRUE(opening->failure()->startsWith("The post could not be opened: "));
    EXPECT_FALSE(saving->stopped()) << "no save was refused";
    EXPECT_EQ(details.id, -1) << "nothing of a post not read is taken";
    EXPECT_TRUE(events.empty());
}

TEST_F(DraftOpeningTest, RecoveredTextWhosePostIsGoneWaitsForTheAuthorsChoiceAsARefusal)
{
    opening->recover(left);
    read(12);
    EXPECT_FALSE(opening->failure()) << "the text can still go somewhere: a new post";
    EXPECT_TRUE(saving->stopped());
    EXPECT_TRUE(saving->whyStopped());
    EXPECT_TRUE(opening->waitsForPost());
    EXPECT_TRUE(events.empty());
}

TEST_F(DraftOpeningTest, TheLoadedBodyShownOtherwiseIsAskedForOnce)
{
    read(11);
    EXPECT_FALSE(opening->loadedBodyShownOtherwise(GapText(QStringLiteral("Typed\n")), "Hello\r\n")) << "the author changed it since";
    read(11);
    EXPECT_FALSE(opening->loadedBodyShownOtherwise(markdown, "Hello\n")) << "shown as loaded";
    read(11);
    EXPECT_TRUE(opening->loadedBodyShownOtherwise(markdown, "Hello\r\n"));
    EXPECT_FALSE(opening->loadedBodyShownOtherwise(markdown, "Hello\r\n")) << "asked once per load";
}

TEST_F(DraftOpeningTest, TryingAgainAfterTheSessionEndedKeepsTheReasonAndTheDraftReadOnly)
{
    read(12);
    ASSERT_TRUE(opening->failure());
    opening->retry(std::nullopt, owner);
    EXPECT_FALSE(opening->isLoading());
    ASSERT_TRUE(opening->failure()) << "nothing was read: the reason stays";
    EXPECT_TRUE(opening->failure()->startsWith("The post could not be opened: "));
}
