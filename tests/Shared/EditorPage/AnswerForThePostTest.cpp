#include "support/EditorStoreFixture.h"

#include "Shared/EditorPage/Draft/SaveStatus.h"

#include <algorithm>

using namespace scrivo;
using namespace scrivo::test;

namespace {

using State = SaveStatus::State;

// What the service answers about a post must be about that post, and must
// come in time: an editor never shows, saves or offers another post's text,
// and never waits for an answer longer than a save would.
class AnswerForThePostTest : public EditorStoreTest {
protected:
    bool waitForState(EditorPageStore &store, State state)
    {
        return waitFor([&] { return store.saveStatus().state == state; });
    }

    std::vector<RecordedRequest> writes() const
    {
        std::vector<RecordedRequest> found;
        for (const auto &request : fake.requests())
            if (request.method != "GET")
                found.push_back(request);
        return found;
    }

    ServicePost post{11};
};

} // namespace

TEST_F(AnswerForThePostTest, AnOpeningAnsweredWithAnotherPostShowsNothingOfItAndSavesNothing)
{
    fake.on("GET", "/api/v1/drafts/101", Reply::json(200, scrivo::testing::sampleDraftDetails(102).dump()));
    auto store = makeStore();
    store->loadDraft(101);
    ASSERT_TRUE(waitForState(*store, State::openFailed));
    EXPECT_EQ(store->saveStatus().reason,
              "The post could not be opened: The service answered with another post (102)");
    EXPECT_NE(store->draftDetails().id, 102);
    EXPECT_NE(store->draftDetails().draftTitle, "Draft 102");
    EXPECT_EQ(store->markdownBody(), "");

    type(*store, "Typed into nothing");
    pause->advanceBy(1min);
    EXPECT_FALSE(store->hasUnsavedChanges());
    EXPECT_TRUE(writes().empty());
}

TEST_F(AnswerForThePostTest, AVersionReadAnsweredWithAnotherPostOffersNothingAndWritesNothing)
{
    post.serveOn(fake, 11);
    post.listOn(fake);
    auto store = loadedStore(11);
    post.changeElsewhere("Written in another program");
    // The list shows a time this editor never saw: the post's details are
    // read, and the service answers with another post's.
    auto other = scrivo::testing::sampleDraftDetails(12);
    other["draft_body"] = documentOf("The other post's text");
    other["draft_updated_at"] = "2024-06-01T09:00:00.000Z";
    fake.on("GET", "/api/v1/drafts/11", Reply::json(200, other.dump()));

    type(*store, "Written here");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitForState(*store, State::notSaved));
    EXPECT_EQ(store->saveStatus().reason, "The service answered with another post (12)");
    EXPECT_FALSE(store->serviceVersion()) << "another post's text is no version of this one";
    EXPECT_EQ(store->markdownBody(), "Written here");
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(post.current()["draft_body"], documentOf("Written in another program"));
}

TEST_F(AnswerForThePostTest, AnOpeningTheServiceHoldsGivesUpAtTheSaveLimitAndCanBeTriedAgain)
{
    auto gate = std::make_shared<Gate>();
    auto held = scrivo::testing::sampleDraftDetails(11);
    held["draft_title"] = "Held back";
    fake.on("GET", "/api/v1/drafts/11", Reply::json(200, held.dump()).heldBy(gate));
    auto store = makeStore();
    std::vector<std::string> titles;
    QObject::connect(store.get(), &EditorPageStore::draftDetailsChanged,
                     [&] { titles.push_back(store->draftDetails().draftTitle); });
    store->loadDraft(11);
    ASSERT_TRUE(waitForDraftRequests(1));
    EXPECT_TRUE(store->loadingDraft());
    pause->advanceBy(29s);
    EXPECT_TRUE(store->loadingDraft());
    pause->advanceBy(1s);
    ASSERT_TRUE(waitForState(*store, State::openFailed));
    EXPECT_FALSE(store->loadingDraft());
    EXPECT_EQ(store->saveStatus().reason, "The post could not be opened: The service did not answer within 30 seconds.");

    // The held answer comes late and is not taken; the author asks again.
    gate->open();
    ASSERT_TRUE(answersHandled());
    fake.on("GET", "/api/v1/drafts/11", Reply::json(200, scrivo::testing::sampleDraftDetails(11).dump()));
    store->retryLoad();
    ASSERT_TRUE(waitFor([&] { return store->draftDetails().id == 11; }));
    EXPECT_EQ(store->saveStatus().state, State::saved);
    EXPECT_EQ(store->draftDetails().draftTitle, "Draft 11");
    EXPECT_EQ(store->markdownBody(), "Hello\n");
    // The late answer went the same serial way ahead of the fresh one.
    EXPECT_EQ(std::ranges::count(titles, "Held back"), 0);
}
