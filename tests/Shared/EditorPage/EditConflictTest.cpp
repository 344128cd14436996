#include "support/EditorStoreFixture.h"

#include "Shared/EditorPage/Draft/SaveStatus.h"

using namespace scrivo;
using namespace scrivo::test;

namespace {

using State = SaveStatus::State;

// Two programs with the same post open: each has its own store (its own
// editor), and the service keeps what each saves.
class EditConflictTest : public EditorStoreTest {
protected:
    void SetUp() override
    {
        EditorStoreTest::SetUp();
        post.serveOn(fake, 11);
        post.listOn(fake, {scrivo::testing::sampleDraftRow(12)});
    }

    // The requests from `from` on, as "METHOD path".
    std::vector<std::string> requestsSince(std::size_t from) const
    {
        std::vector<std::string> lines;
        const auto all = fake.requests();
        for (std::size_t i = from; i < all.size(); ++i)
            lines.push_back(all[i].method + " " + all[i].path);
        return lines;
    }

    std::string serviceBody() const { return post.current()["draft_body"].get<std::string>(); }

    bool saved(EditorPageStore &store)
    {
        return waitFor([&] { return store.saveStatus().state == State::saved && !store.hasUnsavedChanges(); });
    }

    ServicePost post{11};
};

} // namespace

TEST_F(EditConflictTest, EachAuthorIsAskedBeforeTheOthersTextIsReplacedInEitherOrder)
{
    for (const bool firstSavesFirst : {true, false}) {
        SCOPED_TRACE(firstSavesFirst ? "A saves first" : "B saves first");
        auto a = loadedStore(11);
        auto b = loadedStore(11);
        auto &first = firstSavesFirst ? *a : *b;
        auto &second = firstSavesFirst ? *b : *a;

        type(first, "The first author's text");
        pause->advanceBy(3s);
        ASSERT_TRUE(saved(first));
        EXPECT_EQ(serviceBody(), documentOf("The first author's text"));

        // The second store opened the post before that save: its save would
        // replace a version it never saw. It stops and asks.
        type(second, "The second author's text");
        pause->advanceBy(3s);
        ASSERT_TRUE(waitFor([&] { return second.saveStatus().state == State::conflict; }));
        EXPECT_EQ(serviceBody(), documentOf("The first author's text")) << "nothing overwritten";
        ASSERT_TRUE(second.serviceVersion());
        EXPECT_EQ(second.serviceVersion()->draftBody, documentOf("The first author's text"));
        EXPECT_EQ(second.markdownBody(), "The second author's text");
        EXPECT_FALSE(second.hasUnsavedChanges()) << "saving waits for the author's choice";
        pause->advanceBy(5min);
        EXPECT_FALSE(second.savingDraft()) << "saved while waiting for the author's choice";
        EXPECT_EQ(serviceBody(), documentOf("The first author's text"));

        // Keeping mine saves over the other version, once asked.
        second.keepMine();
        ASSERT_TRUE(saved(second));
        EXPECT_EQ(serviceBody(), documentOf("The second author's text"));

        // And now the first author is asked in turn.
        type(first, "The first author again");
        pause->advanceBy(3s);
        ASSERT_TRUE(waitFor([&] { return first.saveStatus().state == State::conflict; }));
        EXPECT_EQ(serviceBody(), documentOf("The second author's text"));

        // Taking theirs shows the service's version and saves nothing over it.
        first.takeTheirs();
        ASSERT_TRUE(waitFor([&] { return first.markdownBody().trimmed() == "The second author's text"; }));
        pause->advanceBy(1min);
        ASSERT_TRUE(saved(first));
        EXPECT_EQ(serviceBody(), documentOf("The second author's text"));
        type(first, "The first author, from their version");
        pause->advanceBy(3s);
        ASSERT_TRUE(saved(first));
        EXPECT_EQ(serviceBody(), documentOf("The first author, from their version"));
        EXPECT_TRUE(errors.empty());
    }
}

TEST_F(EditConflictTest, TheAuthorsTextCanBecomeANewPostAndTheOtherVersionStays)
{
    auto store = loadedStore(11);
    post.changeElsewhere("Written in another program");
    type(*store, "Written here");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitFor([&] { return store->saveStatus().state == State::conflict; }));
    store->saveAsNewPost();
    ASSERT_TRUE(saved(*store));
    EXPECT_EQ(store->draftDetails().id, 500);
    EXPECT_EQ(draftRequests().back().method, "POST");
    EXPECT_EQ(Json::parse(draftRequests().back().body)["draft_body"], documentOf("Written here"));
    EXPECT_EQ(serviceBody(), documentOf("Written in another program"));
}

TEST_F(EditConflictTest, ASaveReadsThePostsRowInTheListNotItsWholeTextBeforeItsWrite)
{
    auto store = loadedStore(11);
    const auto before = fake.requestCount();
    for (int i = 0; i < 3; ++i) {
        type(*store, QString("Save %1").arg(i));
        pause->advanceBy(3s);
        ASSERT_TRUE(saved(*store));
    }
    // Per save: the account details, the drafts list (whose row of the post
    // carries a time of last update this editor knows: the loaded one, then
    // each save's own), the save itself. The post's details, which carry its
    // whole text, are not read.
    const auto requests = requestsSince(before);
    ASSERT_EQ(requests.size(), 9u);
    for (std::size_t i = 0; i < requests.size(); i += 3) {
        EXPECT_EQ(requests[i], "GET /publish");
        EXPECT_EQ(requests[i + 1], "GET /api/v1/drafts");
        EXPECT_EQ(requests[i + 2], "PUT /api/v1/drafts/11");
    }
}

TEST_F(EditConflictTest, AChangeMadeElsewhereIsCaughtBeforeTheWriteWhetherTheListShowsThePostOrNot)
{
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "the list shows the post" : "the list does not show the post");
        if (!listed)
            fake.on("GET", "/api/v1/drafts",
                    Reply::json(200, Json::array({scrivo::testing::sampleDraftRow(12),
                                                  scrivo::testing::sampleDraftRow(13)}).dump()));
        auto store = loadedStore(11);
        type(*store, "Saved here first");
        pause->advanceBy(3s);
        ASSERT_TRUE(saved(*store));

        post.changeElsewhere("Written in another program");
        const auto before = fake.requestCount();
        type(*store, "Written here");
        pause->advanceBy(3s);
        ASSERT_TRUE(waitFor([&] { return store->saveStatus().state == State::conflict; }));
        EXPECT_EQ(serviceBody(), documentOf("Written in another program")) << "nothing overwritten";
        ASSERT_TRUE(store->serviceVersion());
        EXPECT_EQ(store->serviceVersion()->draftBody, documentOf("Written in another program"));
        // The list settles nothing here (a time this editor never saw, or no
        // row at all), so the post's details are read, last before the write
        // that is then not sent.
        const std::vector<std::string> expected{"GET /publish", "GET /api/v1/drafts", "GET /api/v1/drafts/11"};
        EXPECT_EQ(requestsSince(before), expected);

        store->takeTheirs();
        ASSERT_TRUE(waitFor([&] { return store->markdownBody().trimmed() == "Written in another program"; }));
        pause->advanceBy(1min);
        ASSERT_TRUE(saved(*store));
    }
}

TEST_F(EditConflictTest, APostTheListDoesNotShowIsCheckedByItsDetailsAndSaved)
{
    fake.on("GET", "/api/v1/drafts", Reply::json(200, Json::array({scrivo::testing::sampleDraftRow(12)}).dump()));
    auto store = loadedStore(11);
    const auto before = fake.requestCount();
    type(*store, "Saved without a row");
    pause->advanceBy(3s);
    ASSERT_TRUE(saved(*store));
    EXPECT_EQ(serviceBody(), documentOf("Saved without a row"));
    const std::vector<std::string> expected{"GET /publish", "GET /api/v1/drafts", "GET /api/v1/drafts/11",
                                            "PUT /api/v1/drafts/11"};
    EXPECT_EQ(requestsSince(before), expected);
}

// The drafts list may show a post at a time its details do not (a list the
// service has not brought up to date yet): the details, which carry the
// text, settle whose version it is, and this editor's own is saved over.
TEST_F(EditConflictTest, AListRowAtATimeNeverSeenIsCheckedByThePostsDetailsAndSaved)
{
    auto store = loadedStore(11);
    auto lagging = post.row();
    lagging["draft_updated_at"] = "2024-04-09T10:20:30.123Z";
    fake.on("GET", "/api/v1/drafts", Reply::json(200, Json::array({lagging}).dump()));
    const auto before = fake.requestCount();
    type(*store, "Saved past a lagging list");
    pause->advanceBy(3s);
    ASSERT_TRUE(saved(*store));
    EXPECT_EQ(serviceBody(), documentOf("Saved past a lagging list"));
    const std::vector<std::string> expected{"GET /publish", "GET /api/v1/drafts", "GET /api/v1/drafts/11",
                                            "PUT /api/v1/drafts/11"};
    EXPECT_EQ(requestsSince(before), expected);
}
