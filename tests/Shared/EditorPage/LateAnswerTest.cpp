#include "support/EditorStoreFixture.h"

#include "Shared/EditorPage/Draft/SaveStatus.h"
#include "Shared/EditorPage/Draft/SentDigest.h"

#include "support/DemoPublication.h"
#include "support/LoginRoutes.h"

#include <atomic>

using namespace scrivo;
using namespace scrivo::test;

namespace {

using State = SaveStatus::State;

// Opens its gate when the test ends, however it ends: a responder still
// waiting for it would hold the service's stop.
struct HeldUntilOpened {
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    ~HeldUntilOpened() { gate->open(); }
};

// Saves whose answers come late, or whose writes reach the service late,
// while the author keeps typing. The service keeps what is saved to it.
class LateAnswerTest : public EditorStoreTest {
protected:
    void SetUp() override
    {
        EditorStoreTest::SetUp();
        post.serveOn(fake, 11);
        post.listOn(fake);
    }

    std::string serviceBody() const { return post.current()["draft_body"].get<std::string>(); }

    std::size_t puts() const
    {
        std::size_t count = 0;
        for (const auto &request : fake.requests())
            count += request.method == "PUT" ? 1 : 0;
        return count;
    }

    bool savedWith(EditorPageStore &store, const std::string &markdown)
    {
        return waitFor([&] {
            return store.saveStatus().state == State::saved && !store.hasUnsavedChanges() && !store.savingDraft() &&
                   serviceBody() == documentOf(markdown);
        });
    }

    // The first save of post 11 is taken by the service only once `gate`
    // opens (`applyFirst` false), or at once with its answer held until then.
    void holdFirstSave(const std::shared_ptr<Gate> &gate, bool applyFirst)
    {
        auto first = std::make_shared<std::atomic<bool>>(true);
        fake.on("PUT", "/api/v1/drafts/11", [this, gate, first, applyFirst](const RecordedRequest &r) {
            if (!first->exchange(false))
                return Reply::json(200, post.save(Json::parse(r.body)).dump());
            if (applyFirst)
                return Reply::json(200, post.save(Json::parse(r.body)).dump()).heldBy(gate);
            gate->wait([] { return false; });
            return Reply::json(200, post.save(Json::parse(r.body)).dump());
        });
    }

    ServicePost post{11};
};

} // namespace

TEST_F(LateAnswerTest, ASaveThatReachesTheServiceAfterANewerOneIsFollowedByTheNewestText)
{
    HeldUntilOpened held;
    holdFirstSave(held.gate, false);
    auto store = loadedStore(11);
    type(*store, "First words");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitFor([&] { return puts() == 1; }));
    pause->advanceBy(30s);
    ASSERT_TRUE(waitFor([&] { return store->saveStatus().state == State::notSaved; }));

    type(*store, "First words and the rest");
    pause->advanceBy(3s);
    ASSERT_TRUE(savedWith(*store, "First words and the rest"));

    // The stalled write lands now, over the newer text; its answer tells.
    held.gate->open();
    ASSERT_TRUE(waitFor([&] { return puts() >= 3; }));
    ASSERT_TRUE(savedWith(*store, "First words and the rest"));
    EXPECT_EQ(store->saveStatus().state, State::saved);
    EXPECT_TRUE(errors.empty());
}

TEST_F(LateAnswerTest, TheProgramsOwnSaveWhoseAnswerCameLateIsNotAChangeMadeElsewhere)
{
    HeldUntilOpened held;
    holdFirstSave(held.gate, true);
    auto store = loadedStore(11);
    type(*store, "Written here");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitFor([&] { return puts() == 1 && serviceBody() == documentOf("Written here"); }));
    pause->advanceBy(30s);
    ASSERT_TRUE(waitFor([&] { return store->saveStatus().state == State::notSaved; }));

    // The next save reads a version this editor has not seen: its own.
    type(*store, "Written here, and more");
    pause->advanceBy(3s);
    ASSERT_TRUE(savedWith(*store, "Written here, and more"));
    EXPECT_FALSE(store->serviceVersion());

    // The late answer: a save of the newest text follows it, over what the
    // service holds now (this program's own).
    held.gate->open();
    ASSERT_TRUE(waitFor([&] { return puts() == 3; }));
    ASSERT_TRUE(savedWith(*store, "Written here, and more"));
    EXPECT_FALSE(store->serviceVersion());
    EXPECT_TRUE(errors.empty());
}

TEST_F(LateAnswerTest, AChangeSavedElsewhereWhileTheAccountDetailsAreReadIsNotOverwritten)
{
    auto store = loadedStore(11);
    HeldUntilOpened held;
    auto details = std::make_shared<std::atomic<int>>(0);
    fake.on("GET", "/publish", [gate = held.gate, details](const RecordedRequest &) {
        details->fetch_add(1);
        return Reply::text(200, scrivo::testing::publishPage(scrivo::testing::sampleAccountDetails()), "text/html")
            .heldBy(gate);
    });
    type(*store, "Mine");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitFor([&] { return details->load() == 1; }));
    post.changeElsewhere("Theirs, saved meanwhile");
    held.gate->open();

    ASSERT_TRUE(waitFor([&] { return store->saveStatus().state == State::conflict; }));
    EXPECT_EQ(serviceBody(), documentOf("Theirs, saved meanwhile"));
    EXPECT_EQ(puts(), 0u);
}

TEST_F(LateAnswerTest, WhatAnEarlierRunSentCountsAsThisProgramsOwn)
{
    for (const bool remembered : {false, true}) {
        SCOPED_TRACE(remembered ? "remembered" : "not remembered");
        auto store = loadedStore(11);
        // The service holds a text that reached it before the program ended.
        post.changeElsewhere("Sent by the earlier run");
        const auto current = post.current();
        if (remembered)
            store->rememberSent({sentDigest(current["draft_title"].get<std::string>(),
                                            current["draft_subtitle"].get<std::string>(),
                                            documentOf("Sent by the earlier run"))},
                                "");
        type(*store, "Sent by the earlier run, and typed after");
        pause->advanceBy(3s);
        if (remembered) {
            ASSERT_TRUE(savedWith(*store, "Sent by the earlier run, and typed after"));
        } else {
            ASSERT_TRUE(waitFor([&] { return store->saveStatus().state == State::conflict; }));
            EXPECT_EQ(serviceBody(), documentOf("Sent by the earlier run"));
        }
    }
}

namespace {

// New posts on a publication that keeps what is done to it.
class LateCreateTest : public EditorStoreTest {
protected:
    void SetUp() override
    {
        EditorStoreTest::SetUp();
        publication.install(fake);
    }

    std::vector<std::int64_t> newPosts() const
    {
        std::vector<std::int64_t> made;
        for (auto id : publication.ids())
            if (std::ranges::find(before, id) == before.end())
                made.push_back(id);
        return made;
    }

    std::size_t puts() const
    {
        std::size_t count = 0;
        for (const auto &request : fake.requests())
            count += request.method == "PUT" ? 1 : 0;
        return count;
    }

    std::size_t creates() const
    {
        std::size_t count = 0;
        for (const auto &request : fake.requests())
            count += request.method == "POST" && request.path == "/api/v1/drafts" ? 1 : 0;
        return count;
    }

    scrivo::testing::DemoPublication publication;
    const std::vector<std::int64_t> before = publication.ids();
};

} // namespace

TEST_F(LateCreateTest, ACreateAnsweredAfterTheLimitIsFoundAndNotMadeAgain)
{
    HeldUntilOpened held;
    auto first = std::make_shared<std::atomic<bool>>(true);
    fake.on("POST", "/api/v1/drafts", [this, gate = held.gate, first](const RecordedRequest &r) {
        auto reply = publication.create(r);
        return first->exchange(false) ? reply.heldBy(gate) : reply;
    });
    auto store = makeStore();
    store->setDraftTitle("Made once");
    type(*store, "The first words");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitFor([&] { return newPosts().size() == 1; }));
    pause->advanceBy(30s);
    ASSERT_TRUE(waitFor([&] { return store->saveStatus().state == State::notSaved; }));

    type(*store, "The first words, and more");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitFor([&] { return store->saveStatus().state == State::saved && !store->hasUnsavedChanges(); }));
    ASSERT_EQ(newPosts().size(), 1u);
    EXPECT_EQ(store->draftDetails().id, newPosts().front());
    EXPECT_EQ(creates(), 1u);
    EXPECT_EQ(publication.post(newPosts().front()).value()["draft_body"], documentOf("The first words, and more"));

    // The create's own answer, when it comes at last, takes nothing: the
    // newest text is saved once more to the one post.
    held.gate->open();
    ASSERT_TRUE(waitFor([&] { return puts() == 2; }));
    ASSERT_TRUE(waitFor([&] { return store->saveStatus().state == State::saved && !store->hasUnsavedChanges(); }));
    EXPECT_EQ(newPosts().size(), 1u);
    EXPECT_EQ(store->draftDetails().id, newPosts().front());
    EXPECT_EQ(publication.post(newPosts().front()).value()["draft_body"], documentOf("The first words, and more"));
}

TEST_F(LateCreateTest, ACreateAnsweredWithAPostThatWasThereBeforeIsNotTaken)
{
    // An untitled post the publication already had.
    auto untitled = scrivo::testing::sampleDraftDetails(8);
    untitled["draft_title"] = "";
    untitled["draft_subtitle"] = "";
    fake.on("POST", "/api/v1/drafts", Reply::json(201, untitled.dump()));
    auto store = makeStore();
    type(*store, "Words for a new post");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitFor([&] { return store->saveStatus().state == State::notSaved; }));
    EXPECT_EQ(store->saveStatus().reason, "The service answered the new post with another post (8).");
    EXPECT_EQ(store->draftDetails().id, -1);
    EXPECT_TRUE(store->hasUnsavedChanges());
}
