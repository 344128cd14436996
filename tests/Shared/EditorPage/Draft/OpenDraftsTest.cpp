#include "support/EditorStoreFixture.h"

#include "Reactive/MainScheduler.h"
#include "Shared/EditorPage/Draft/EditorDraft.h"
#include "Shared/EditorPage/Draft/OpenDrafts.h"

#include <memory>
#include <optional>

using namespace scrivo;
using namespace scrivo::test;

namespace {

using State = SaveStatus::State;

// Editors of posts 11 and 12 on the fake service, which keeps what is saved.
class OpenDraftsTest : public EditorStoreTest {
protected:
    void SetUp() override
    {
        EditorStoreTest::SetUp();
        first.serveOn(fake, 11);
        second.serveOn(fake, 12);
        first.listOn(fake, {second.row()});
    }

    std::size_t puts(std::int64_t id) const
    {
        std::size_t count = 0;
        for (const auto &request : fake.requests())
            count += request.method == "PUT" && request.path == "/api/v1/drafts/" + std::to_string(id);
        return count;
    }

    void failPuts(std::int64_t id)
    {
        fake.on("PUT", "/api/v1/drafts/" + std::to_string(id), Reply::json(500, R"({"error":"down"})"));
    }

    // A draft made the way the journal's recovery makes one, for the text an
    // earlier run left for `postID`; its read of the post waits for `gate`.
    // `answer` is the service's answer to that read when given (not held).
    std::shared_ptr<EditorDraft> recovered(std::int64_t postID, const std::shared_ptr<Gate> &gate,
                                           std::optional<Reply> answer = std::nullopt)
    {
        const auto path = "/api/v1/drafts/" + std::to_string(postID);
        fake.on("GET", path,
                answer ? *answer : Reply::json(200, scrivo::testing::sampleDraftDetails(postID).dump()).heldBy(gate));
        EditorDraft::Setup setup;
        setup.session = currentAccount->session();
        setup.authorID = 42;
        setup.main = rx::mainScheduler();
        setup.options.pauseTimer = pause;
        JournalEntry entry;
        entry.key = "key-" + std::to_string(postID);
        entry.domain = "tinyletter";
        entry.authorID = 42;
        entry.postID = postID;
        entry.title = "Recovered";
        entry.body = "Recovered words";
        entry.baseUpdatedAt = scrivo::testing::sampleDraftDetails(postID)["draft_updated_at"].get<std::string>();
        return EditorDraft::recover(std::move(setup), entry, MarkdownSyntax{});
    }

    ServicePost first{11};
    ServicePost second{12};
};

} // namespace

TEST_F(OpenDraftsTest, SavingAllWaitsForEveryDraftAlsoOneWhoseEditorClosedAndSaysWhetherAllReachedTheService)
{
    auto one = loadedStore(11);
    auto other = loadedStore(12);
    auto gate = std::make_shared<Gate>();
    fake.on("PUT", "/api/v1/drafts/11", [this, gate](const RecordedRequest &r) {
        return Reply::json(200, first.save(Json::parse(r.body)).dump()).heldBy(gate);
    });
    failPuts(12);
    type(*one, "First post's words");
    type(*other, "Second post's words");
    // Closing an editor sends what waited at once; the service holds its answer.
    one.reset();
    ASSERT_TRUE(waitFor([&] { return puts(11) == 1; }));
    EXPECT_TRUE(OpenDrafts::anyUnsavedChanges());

    std::optional<bool> allSaved;
    OpenDrafts::saveAllNow([&](bool saved) { allSaved = saved; });
    ASSERT_TRUE(waitFor([&] { return other->saveStatus().state == State::notSaved; }));
    EXPECT_FALSE(allSaved.has_value()) << "the closed editor's save is still on its way";
    gate->open();
    ASSERT_TRUE(waitFor([&] { return allSaved.has_value(); }));
    EXPECT_EQ(allSaved, false) << "one draft's save failed";
    EXPECT_EQ(first.current()["draft_body"], documentOf("First post's words"));

    second.serveOn(fake, 12);
    other->retrySave();
    ASSERT_TRUE(waitUntilSaved(*other));
    EXPECT_FALSE(OpenDrafts::anyUnsavedChanges());
    allSaved.reset();
    OpenDrafts::saveAllNow([&](bool saved) { allSaved = saved; });
    EXPECT_EQ(allSaved, true) << "with nothing to save the answer comes at once";
}

TEST_F(OpenDraftsTest, TheRecoveredDraftOfAPostIsFoundForItsAccountUntilAnEditorTakesItOverOrItsTextIsDropped)
{
    auto gate = std::make_shared<Gate>();
    auto draft = recovered(11, gate);
    auto dropped = recovered(12, gate);
    EXPECT_EQ(OpenDrafts::waiting("tinyletter", 42, 11), draft);
    EXPECT_EQ(OpenDrafts::waiting("tinyletter", 42, 12), dropped);
    EXPECT_EQ(OpenDrafts::waiting("tinyletter", 42, 13), nullptr) << "another post";
    EXPECT_EQ(OpenDrafts::waiting("tinyletter", 7, 11), nullptr) << "another author";
    EXPECT_EQ(OpenDrafts::waiting("otherletter", 42, 11), nullptr) << "another publication";

    dropped->dropText();
    EXPECT_EQ(OpenDrafts::waiting("tinyletter", 42, 12), nullptr);

    // An editor opened on the post takes the draft over: it is no longer
    // waiting for one.
    auto store = EditorPageStore::create(context(), currentAccount->account(), collectErrors(), {}, 11);
    EXPECT_TRUE(draft->hasEditor());
    EXPECT_EQ(OpenDrafts::waiting("tinyletter", 42, 11), nullptr);
    EXPECT_EQ(store->markdownBody(), "Recovered words");

    gate->open();
    ASSERT_TRUE(waitFor([&] { return first.current()["draft_body"] == documentOf("Recovered words"); }));
    ASSERT_TRUE(waitUntilSaved(*store));
}

TEST_F(OpenDraftsTest, EveryLiveDraftIsReachedAndNoneIsKeptAlive)
{
    auto one = loadedStore(11);
    auto other = loadedStore(12);
    failPuts(11);
    type(*one, "Tried while the service is down");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitFor([&] { return one->saveStatus().state == State::notSaved; }));

    // The service is back: the failed save goes out at once, without its planned wait.
    first.serveOn(fake, 11);
    OpenDrafts::retryAllNow();
    ASSERT_TRUE(waitFor([&] { return puts(11) == 2 && !OpenDrafts::anyUnsavedChanges(); }));
    EXPECT_EQ(first.current()["draft_body"], documentOf("Tried while the service is down"));

    // The session ends: what waits for its pause is not sent with it.
    type(*other, "Typed before the log-out");
    OpenDrafts::endSessionOfAll();
    pause->advanceBy(1min);
    EXPECT_FALSE(OpenDrafts::anyUnsavedChanges());
    EXPECT_FALSE(OpenDrafts::anySavingStopped());
    ASSERT_TRUE(fake.waitForAnswered(fake.requestCount()));
    EXPECT_EQ(puts(12), 0u);

    EditorDraft::Setup setup;
    setup.session = currentAccount->session();
    setup.main = rx::mainScheduler();
    setup.options.pauseTimer = pause;
    auto draft = EditorDraft::create(std::move(setup));
    std::weak_ptr<EditorDraft> weak = draft;
    draft.reset();
    EXPECT_TRUE(weak.expired()) << "the list of open drafts holds none alive";
}

// Text under a live "changed elsewhere" bar, or refused, is no answer to the
// bar when its editor closes: it stays open, the post's next editor shows it
// under its bar, and leaving the program asks about it.
TEST_F(OpenDraftsTest, StoppedTextStaysOpenWhenItsEditorClosesAndTheNextEditorOfThePostShowsIt)
{
    auto store = loadedStore(11);
    first.changeElsewhere("Written on another device");
    type(*store, "Written here");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitFor([&] { return store->saveStatus().state == State::conflict; }));
    std::weak_ptr<EditorPageStore> closed = store;
    store.reset();
    ASSERT_TRUE(closed.expired());
    EXPECT_TRUE(OpenDrafts::anySavingStopped()) << "quitting and logging out ask about it";
    ASSERT_NE(OpenDrafts::waiting("tinyletter", 42, 11), nullptr);
    EXPECT_EQ(OpenDrafts::waiting("tinyletter", 42, 12), nullptr);

    // Another post is opened meanwhile, and then this one again.
    auto other = loadedStore(12);
    other.reset();
    const auto before = fake.requestCount();
    auto again = EditorPageStore::create(context(), currentAccount->account(), collectErrors(), {}, 11);
    again->loadDraft(11);
    EXPECT_EQ(again->markdownBody(), "Written here");
    EXPECT_EQ(again->saveStatus().state, State::conflict);
    ASSERT_TRUE(again->serviceVersion());
    EXPECT_EQ(again->serviceVersion()->draftBody, documentOf("Written on another device"));
    EXPECT_EQ(fake.requestCount(), before) << "the post is not read over the waiting text";
    EXPECT_EQ(OpenDrafts::waiting("tinyletter", 42, 11), nullptr) << "its editor holds it now";

    again->keepMine();
    ASSERT_TRUE(waitUntilSaved(*again));
    EXPECT_EQ(first.current()["draft_body"], documentOf("Written here"));
    EXPECT_FALSE(OpenDrafts::anySavingStopped());
    std::weak_ptr<EditorPageStore> done = again;
    again.reset();
    EXPECT_EQ(OpenDrafts::waiting("tinyletter", 42, 11), nullptr) << "saved text keeps nothing open";
}

// Recovered text whose post is gone waits for the author's choice ("Decide
// Later"): an editor opened on the post shows it, and closing that editor
// leaves it waiting for the next one, not gone from view.
TEST_F(OpenDraftsTest, RecoveredTextLeftForLaterOutlivesTheEditorThatShowedIt)
{
    auto draft = recovered(11, std::make_shared<Gate>(), Reply::json(404, R"({"error":"Not found"})"));
    ASSERT_TRUE(waitFor([&] { return draft->saveStatus().state == State::refused; }));
    std::weak_ptr<EditorDraft> weak = draft;

    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        auto store = EditorPageStore::create(context(), currentAccount->account(), collectErrors(), {}, 11);
        // The recovery lets go of the draft once an editor took it over.
        draft.reset();
        store->loadDraft(11);
        EXPECT_EQ(store->markdownBody(), "Recovered words");
        EXPECT_EQ(store->saveStatus().state, State::refused);
        EXPECT_TRUE(OpenDrafts::anySavingStopped());
        store.reset();
        EXPECT_FALSE(weak.expired()) << "closing the editor is no answer to the question";
    }
    auto store = EditorPageStore::create(context(), currentAccount->account(), collectErrors(), {}, 11);
    store->saveAsNewPost();
    ASSERT_TRUE(waitUntilSaved(*store));
    EXPECT_EQ(store->draftDetails().id, 500);
    store.reset();
    EXPECT_TRUE(weak.expired()) << "saved text keeps nothing open";
}
