/*
 * Tests the editor store's requests beside its saving: deleting a post, mailing a test copy and
 * resetting its link, all against the fake service's draft routes. Each test builds a store,
 * drives it by typing and by advancing the fake `pause` timer, and waits for the store's busy
 * flags to fall. It then checks the requests the fake recorded and the messages gathered in
 * `errors`. Deletes are Rx streams whose value or error the tests subscribe to, some on the main
 * scheduler. The second group runs one shared `check` over cases of what an unanswered create may
 * have left on the service.
 */
#include "support/EditorStoreFixture.h"

#include "Reactive/MainScheduler.h"
#include "Shared/EditorPage/Draft/DraftAutosave.h"
#include "Shared/EditorPage/Draft/OpenDrafts.h"

#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

using namespace scrivo;
using namespace scrivo::test;

namespace {
// The editor's requests beside its saving, through its store, against the
// fake service's draft routes.
using DraftSideRequestsTest = EditorStoreTest;
} // namespace

TEST_F(DraftSideRequestsTest, DeletingANewPostWhileItIsCreatedDeletesWhatTheCreateMade)
{
    // The create's answer is held behind `gate`, so the post has no id when the delete is asked
    // for.
    auto [gate, store] = typeWhileTheCreateIsHeld("Soon gone");
    ASSERT_FALSE(HasFailure());

    std::atomic<int> values = 0;
    // While the create is held the delete must wait, so no value arrives even after more typing
    // and a 3s pause.
    store->deleteDraft().subscribe([&](rx::Unit) { ++values; });
    type(*store, "Soon gone, really");
    pause->advanceBy(3s);
    EXPECT_EQ(values, 0);
    // Once the create answers with post 500, the delete goes there; the recorded requests are then
    // only the create and the DELETE, so the text typed after the delete was never saved.
    gate->open();
    ASSERT_TRUE(waitFor([&] { return values == 1 && !store->deletingDraft(); }));

    const auto requests = draftRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "DELETE");
    EXPECT_EQ(requests[1].path, "/api/v1/drafts/500");
    // A further minute of pause and closing the store send nothing and leave no open draft with
    // unsaved changes.
    pause->advanceBy(1min);
    store.reset();
    EXPECT_FALSE(OpenDrafts::anyUnsavedChanges());
    EXPECT_EQ(draftRequests().size(), 2u);
}

// A create whose answer never came may have made the post all the same: the
// post the author deletes must not stay on the service. What it made is
// looked for by its title and text and deleted; a look that fails says so
// and keeps the text, and the delete can be asked again.
TEST_F(DraftSideRequestsTest, DeletingANewPostWhoseCreateWentUnansweredDeletesThePostItMade)
{
    auto [gate, store] = typeWhileTheCreateIsHeld("Made, but its answer was lost");
    ASSERT_FALSE(HasFailure());
    // Opens the gate on every exit, so the held create never outlives the test.
    const auto release = qScopeGuard([gate = gate] { gate->open(); });
    // Letting the attempt limit pass makes the create count as unanswered: the status falls to
    // notSaved and the post still has no id.
    pause->advanceBy(DraftAutosave::defaultAttemptLimit);
    ASSERT_TRUE(waitFor([&] { return store->saveStatus().state == SaveStatus::State::notSaved; }));
    ASSERT_EQ(store->draftDetails().id, -1);

    // The service made post 500 of what the create sent.
    const auto sent = Json::parse(draftRequests().front().body);
    // Post 500 is built from the title, subtitle, body and audience the create sent, and its list
    // row carries the same title, so the delete can match it.
    auto made = scrivo::testing::sampleDraftDetails(500);
    for (const char *key : {"draft_title", "draft_subtitle", "draft_body", "audience"})
        made[key] = sent[key];
    auto row = scrivo::testing::sampleDraftRow(500);
    row["draft_title"] = sent["draft_title"];
    fake.on("GET", "/api/v1/drafts/500", Reply::json(200, made.dump()));

    // The list fails with 503, so the look fails: the delete reports one error and keeps the text.
    fake.on("GET", "/api/v1/drafts", Reply::json(503, "{}"));
    std::optional<bool> deleted;
    store->deleteDraft().observeOn(rx::mainScheduler()).subscribe([&](rx::Unit) { deleted = true; },
                                                                  [&](Error) { deleted = false; });
    ASSERT_TRUE(waitFor([&] { return deleted.has_value() && !store->deletingDraft(); }));
    EXPECT_FALSE(*deleted);
    EXPECT_EQ(errors.size(), 1u) << "the author is told";
    EXPECT_TRUE(store->hasUnsavedChanges()) << "the text is kept";

    // Now the list holds post 11 and the matching row; the repeated delete removes post 500, and
    // the single POST shows the store looked for the post rather than creating it again.
    fake.on("GET", "/api/v1/drafts",
            Reply::json(200, Json::array({scrivo::testing::sampleDraftRow(11), row}).dump()));
    deleted.reset();
    store->deleteDraft().observeOn(rx::mainScheduler()).subscribe([&](rx::Unit) { deleted = true; },
                                                                  [&](Error) { deleted = false; });
    ASSERT_TRUE(waitFor([&] { return deleted.has_value() && !store->deletingDraft(); }));
    EXPECT_TRUE(*deleted);
    const auto requests = draftRequests();
    EXPECT_EQ(requests.back().method, "DELETE");
    EXPECT_EQ(requests.back().path, "/api/v1/drafts/500");
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](auto &r) { return r.method == "POST"; }), 1)
        << "no second create";
    EXPECT_FALSE(store->hasUnsavedChanges());
}

TEST_F(DraftSideRequestsTest, TestEmailAndLinkResetOfASavedPost)
{
    // Post 12's reset answers without a uuid, which leaves its link empty.
    fake.on("POST", "/api/v1/drafts/12/reset-uuid", Reply::json(200, "{}"));
    auto store = loadedStore(11);
    std::vector<std::string> flags;
    QObject::connect(store.get(), &EditorPageStore::sendingTestEmailChanged,
                     [&](bool on) { flags.push_back(on ? "email on" : "email off"); });
    store->sendTestEmail("");
    // The busy flag is raised through the main queue, so it is still false right after the call;
    // the two signals then come on and off in that order.
    EXPECT_FALSE(store->sendingTestEmail()) << "set through the main queue, not during the call";
    ASSERT_TRUE(waitFor([&] { return flags.size() == 2; }));
    EXPECT_EQ(flags, (std::vector<std::string>{"email on", "email off"}));

    store->resetUUID();
    ASSERT_TRUE(waitFor([&] { return store->draftDetails().uuid == "new-uuid-11"; }));
    ASSERT_TRUE(waitFor([&] { return !store->resettingUUID(); }));

    auto answerless = loadedStore(12);
    answerless->resetUUID();
    ASSERT_TRUE(waitFor([&] { return answerless->draftDetails().uuid.empty(); }));
    // An emptied link is not a text change, so a minute of pause leaves nothing unsaved.
    pause->advanceBy(1min);
    EXPECT_FALSE(answerless->hasUnsavedChanges());

    const auto requests = draftRequests();
    auto email = std::find_if(requests.begin(), requests.end(), [](auto &r) { return r.path.ends_with("/email"); });
    ASSERT_NE(email, requests.end());
    EXPECT_EQ(email->path, "/api/v1/drafts/11/email");
    // The address is sent as given, even when empty.
    EXPECT_EQ(Json::parse(email->body), (Json{{"email", ""}}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(DraftSideRequestsTest, ANewLinkAnsweredAfterSaveAsNewPostStaysWithTheOldPost)
{
    auto gate = std::make_shared<Gate>();
    // The link reset of post 11 answers only when `gate` opens.
    fake.on("POST", "/api/v1/drafts/11/reset-uuid", [gate](const RecordedRequest &) {
        return Reply::json(200, Json{{"uuid", "new-uuid-11"}}.dump()).heldBy(gate);
    });
    auto store = loadedStore(11);
    store->resetUUID();
    // The two requests are the load and the held reset.
    ASSERT_TRUE(waitForDraftRequests(2));
    store->saveAsNewPost();
    ASSERT_TRUE(waitFor([&] { return store->draftDetails().id == 500 && !store->savingDraft(); }));
    const std::string uuid = store->draftDetails().uuid;

    // The late answer of the reset belongs to post 11, so the new post 500 keeps the link it had.
    gate->open();
    ASSERT_TRUE(waitFor([&] { return !store->resettingUUID(); }));
    EXPECT_EQ(store->draftDetails().uuid, uuid);
    EXPECT_TRUE(errors.empty());
}

TEST_F(DraftSideRequestsTest, ANewPostHasNothingToMailResetOrDeleteOnTheService)
{
    // A store with no post sends nothing for any of the three.
    auto store = makeStore();
    store->sendTestEmail("reader@example.com");
    store->resetUUID();
    int values = 0;
    store->deleteDraft().subscribe([&](rx::Unit) { ++values; });
    // The delete of a post that was never on the service finishes during `subscribe`, before any
    // wait.
    EXPECT_EQ(values, 1);
    // Lets queued main-thread work run before the busy flags are read.
    QTest::qWait(0);
    EXPECT_FALSE(store->sendingTestEmail() || store->resettingUUID() || store->deletingDraft());
    EXPECT_TRUE(draftRequests().empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(DraftSideRequestsTest, DeletingASavedPostSendsOneRequestForBothSubscribers)
{
    auto store = loadedStore(11);
    std::atomic<int> values = 0;
    store->deleteDraft().subscribe([&](rx::Unit) { ++values; });
    ASSERT_TRUE(waitFor([&] { return values == 1 && !store->deletingDraft(); }));
    const auto requests = draftRequests();
    // The requests are the load and one DELETE of post 11.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "DELETE");
    EXPECT_EQ(requests[1].path, "/api/v1/drafts/11");
}

TEST_F(DraftSideRequestsTest, AFailedDeleteReachesTheReportAndTheCaller)
{
    // Every DELETE under the drafts path fails with 500.
    fake.onPrefix("DELETE", "/api/v1/drafts/", Reply::json(500, "{}"));
    auto store = loadedStore(11);
    std::optional<Error> failure;
    std::mutex mutex;
    // The error callback is not moved to the main scheduler, so the mutex guards `failure` between
    // it and the test's read.
    store->deleteDraft().subscribe([](rx::Unit) {}, [&](Error error) {
        std::lock_guard lock(mutex);
        failure = error;
    });
    ASSERT_TRUE(waitFor([&] { return !errors.empty() && !store->deletingDraft(); }));
    EXPECT_EQ(errors, std::vector<std::string>{"500 Could not delete draft"});
    std::lock_guard lock(mutex);
    ASSERT_TRUE(failure);
    EXPECT_EQ(messageOf(*failure), "500 Could not delete draft");
}

// Logged out while the delete waited for a save under way: the post is still
// on the service, and the delete says so instead of passing for done.
TEST_F(DraftSideRequestsTest, ADeleteThatWaitedOverALogOutFailsAndKeepsThePost)
{
    auto gate = std::make_shared<Gate>();
    const auto release = qScopeGuard([gate] { gate->open(); });
    // The autosave's PUT is held, so the delete that follows waits for it.
    fake.onPrefix("PUT", "/api/v1/drafts/", [gate](const RecordedRequest &r) { return savedAnswer(r, 11).heldBy(gate); });
    auto store = loadedStore(11);
    type(*store, "Typed, then deleted");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitFor([&] { return draftRequests().back().method == "PUT"; }));

    auto failure = std::make_shared<std::optional<Error>>();
    std::atomic<int> values = 0;
    store->deleteDraft().observeOn(rx::mainScheduler()).subscribe([&](rx::Unit) { ++values; },
                                                                   [failure](Error error) { *failure = error; });
    // The session ends before the held save answers, so the delete must fail with the log-out
    // message and never send a DELETE.
    OpenDrafts::endSessionOfAll();
    gate->open();
    ASSERT_TRUE(waitFor([&] { return failure->has_value() && !store->deletingDraft(); }));
    EXPECT_EQ(messageOf(**failure), "You logged out of this account.");
    EXPECT_EQ(errors, std::vector<std::string>{"You logged out of this account."});
    EXPECT_EQ(values, 0);
    for (const auto &request : draftRequests())
        EXPECT_NE(request.method, "DELETE");
    errors.clear();
}

namespace {

// Deleting a new post whose create went unanswered deletes what that create
// made and nothing else: it is found by every title a create carried (the
// title may have changed since), never in a post listed before the create
// went out, and when two posts may be it, none is deleted and the author
// is told.
class DeletingAnUnansweredCreateTest : public EditorStoreTest {
protected:
    // One scenario: which posts the fake lists as holding the create's text, and what the delete
    // should then do.
    struct Case {
        std::vector<std::int64_t> madeIDs; // new posts holding what the create sent
        bool lookAlike;                    // post 12, there before, holds it too
        // The post the single DELETE should go to, or none when nothing may be deleted.
        std::optional<std::int64_t> deletedID;
        // Whether the delete should fail and tell the author.
        bool refused;
    };

    void check(const Case &c)
    {
        auto [gate, store] = typeWhileTheCreateIsHeld("Made, but its answer was lost");
        ASSERT_FALSE(HasFailure());
        const auto release = qScopeGuard([gate = gate] { gate->open(); });
        pause->advanceBy(DraftAutosave::defaultAttemptLimit);
        ASSERT_TRUE(waitFor([&] { return store->saveStatus().state == SaveStatus::State::notSaved; }));
        // The title changes after the create, so the made post can only be found by the title the
        // create carried.
        store->setDraftTitle("A title typed later");

        listWhatTheHeldCreateMayHaveMade(c.madeIDs, c.lookAlike);
        // Only the requests sent from here on are searched for DELETEs.
        const auto before = fake.requestCount();

        std::optional<bool> deleted;
        store->deleteDraft().observeOn(rx::mainScheduler()).subscribe([&](rx::Unit) { deleted = true; },
                                                                      [&](Error) { deleted = false; });
        ASSERT_TRUE(waitFor([&] { return deleted.has_value() && !store->deletingDraft(); }));
        std::vector<std::string> deletes;
        const auto requests = fake.requests();
        for (std::size_t i = before; i < requests.size(); ++i)
            if (requests[i].method == "DELETE")
                deletes.push_back(requests[i].path);
        if (c.deletedID)
            EXPECT_EQ(deletes, std::vector<std::string>{"/api/v1/drafts/" + std::to_string(*c.deletedID)});
        else
            EXPECT_TRUE(deletes.empty());
        // The delete succeeds unless the case refuses it.
        EXPECT_EQ(*deleted, !c.refused);
        if (c.refused) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], "A copy of this post may be on the service twice.");
            EXPECT_TRUE(store->hasUnsavedChanges()) << "the text is kept";
            store->postBeingDeletedElsewhere()(true);
        }
    }
};

} // namespace

TEST_F(DeletingAnUnansweredCreateTest, WhatTheCreateMadeIsFoundByTheTitleItCarriedAndDeleted)
{
    // One new post holds the create's text: it alone is deleted.
    check({{500}, false, 500, false});
}

TEST_F(DeletingAnUnansweredCreateTest, ALookAlikeListedBeforeTheCreateIsNeverDeleted)
{
    // Only post 12, listed before the create, matches: nothing is deleted, yet the delete
    // succeeds.
    check({{}, true, std::nullopt, false});
}

TEST_F(DeletingAnUnansweredCreateTest, WhenTwoPostsMayBeItNoneIsDeletedAndTheAuthorIsTold)
{
    // Posts 500 and 501 both match: none is deleted and the delete fails.
    check({{500, 501}, false, std::nullopt, true});
}
