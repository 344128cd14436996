/*
 * Drives an editor page store through a fake service and a hand-advanced pause, and pins down when
 * drafts are created, saved, refused and reported. Each test builds a store from the fixture and
 * feeds it text with type() or new details. It then advances the pause, waits, and reads the
 * recorded draft requests, the store's save status, and the events and errors lists the fixture
 * collects. A new post goes out as a POST, and each later save goes out as a PUT to the id the
 * create returned. Replies held behind a Gate let tests act while a request is still unanswered.
 * OpenDrafts and JournalHealth are reached statically rather than through a store, so their state
 * can be checked after a store is destroyed or across several stores.
 */
#include "support/EditorStoreFixture.h"

#include "Shared/EditorPage/Draft/JournalHealth.h"
#include "Shared/EditorPage/Draft/OpenDrafts.h"
#include "Shared/EditorPage/SaveProblemBar.h"
#include "Uplinks/Conversion/DocumentLimits.h"

#include <QLabel>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

using namespace scrivo;
using namespace scrivo::test;

namespace {
using EditorPageStoreTest = EditorStoreTest;
} // namespace

TEST_F(EditorPageStoreTest, ANewPostHoldsTheBlankDraft)
{
    // A store made without loadDraft stands for a new post: id -1 means no service id yet. The
    // author id follows the fixture's account; a later test shows it is -1 when no account exists.
    auto store = makeStore();
    const auto &d = store->draftDetails();
    EXPECT_EQ(d.id, -1);
    EXPECT_EQ(d.uuid, "");
    EXPECT_FALSE(d.isPublished);
    EXPECT_EQ(d.audience, "everyone");
    EXPECT_EQ(d.draftTitle, "");
    EXPECT_EQ(d.draftSubtitle, "");
    EXPECT_EQ(d.draftAuthorID, 42);
    EXPECT_EQ(d.draftPodcastURL, "");
    EXPECT_EQ(d.draftBody, "");
    EXPECT_EQ(d.draftUpdatedAt, "");
    EXPECT_TRUE(d.shouldSendEmail);
    // Every optional setting starts unset, so none of them has a value to send yet.
    EXPECT_FALSE(d.type || d.slug || d.title || d.writeCommentPermissions || d.defaultCommentSort || d.coverImage);
    // Nothing is in flight before the author types.
    EXPECT_FALSE(store->savingDraft() || store->sendingTestEmail() || store->resettingUUID() || store->deletingDraft());
}

TEST_F(EditorPageStoreTest, ANewPostIsCreatedAfterThePauseAndThenSavedToItsNewId)
{
    auto store = makeStore();
    type(*store, "H");
    // The save waits for a pause of 3 s after the last edit: 2999 ms leaves it idle, and one more
    // millisecond starts it, so the boundary is exactly 3000 ms.
    pause->advanceBy(2999ms);
    EXPECT_FALSE(store->savingDraft());
    pause->advanceBy(1ms);
    EXPECT_TRUE(store->savingDraft());
    ASSERT_TRUE(waitUntilSaved(*store));

    auto requests = draftRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/v1/drafts");
    // The create sends only the text fields, the bylines and the audience; comment, cover and
    // social settings are left out of the POST.
    EXPECT_EQ(Json::parse(requests[0].body), (Json{{"draft_title", ""},
                                                   {"draft_bylines", bylines()},
                                                   {"draft_subtitle", ""},
                                                   {"draft_podcast_url", ""},
                                                   {"draft_body", documentOf("H")},
                                                   {"audience", "everyone"}}));
    // The id from the create answer is kept, so every later save targets /api/v1/drafts/500.
    EXPECT_EQ(store->draftDetails().id, 500);
    // One details event sits between the saving flags, because the id arriving changes the
    // details; nothing goes to errors on success.
    EXPECT_EQ(events, (std::vector<std::string>{"saving on", "details", "saving off"}));

    store->setDraftTitle("A title");
    type(*store, "Hello");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitUntilSaved(*store));
    requests = draftRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "PUT");
    EXPECT_EQ(requests[1].path, "/api/v1/drafts/500");
    // Unlike the create, a PUT carries the full settings, with unset ones sent as null and comment
    // permissions as everyone.
    EXPECT_EQ(Json::parse(requests[1].body), (Json{{"audience", "everyone"},
                                                   {"draft_bylines", bylines()},
                                                   {"cover_image", nullptr},
                                                   {"default_comment_sort", nullptr},
                                                   {"draft_title", "A title"},
                                                   {"draft_subtitle", ""},
                                                   {"draft_body", documentOf("Hello")},
                                                   {"write_comment_permissions", "everyone"},
                                                   {"description", nullptr},
                                                   {"social_title", nullptr}}));
    EXPECT_EQ(store->draftDetails().draftTitle, "A title");
    EXPECT_TRUE(errors.empty());
}

TEST_F(EditorPageStoreTest, LoadingAnOpenedPostSavesNothingUntilARealChange)
{
    auto store = makeStore();
    std::vector<QString> pushed;
    // Records every text the store pushes toward the text area, so pushes can be counted.
    auto subscription = store->markdownUpdates().subscribe([&](QString text) { pushed.push_back(text); });
    store->loadDraft(11);
    // Loading is asynchronous; the body reaches the stream once, as the converter writes it, with
    // its closing line feed.
    ASSERT_TRUE(waitFor([&] { return !pushed.empty(); }));
    EXPECT_EQ(pushed, std::vector<QString>{"Hello\n"});
    EXPECT_EQ(store->draftDetails().draftTitle, "Draft 11");
    EXPECT_EQ(store->markdownBody(), "Hello\n");

    // The text area's echo, and the title field's focus going in and out.
    type(*store, "Hello\n");
    // Feeding back the exact loaded text must not count as an edit, so even a full minute of pause
    // starts no save.
    type(*store, "Hello\n");
    type(*store, "Hello\n");
    pause->advanceBy(1min);
    EXPECT_FALSE(store->savingDraft());
    EXPECT_FALSE(store->hasUnsavedChanges());

    // The first real difference starts the usual pause, and the only requests are the load and
    // this one PUT.
    type(*store, "Hello!");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitUntilSaved(*store));
    const auto requests = draftRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[1].method, "PUT");
    EXPECT_EQ(requests[1].path, "/api/v1/drafts/11");
    EXPECT_EQ(Json::parse(requests[1].body)["draft_body"], documentOf("Hello!"));
    subscription.dispose();
}

TEST_F(EditorPageStoreTest, ASettingChangedRightAfterOpeningIsSaved)
{
    // loadedStore hands back a store already holding post 11, so the GET is the only earlier
    // request.
    auto store = loadedStore(11);
    auto details = store->draftDetails();
    details.audience = "only_paid";
    // A settings change alone, with no typing, starts the pause; the PUT still carries the loaded
    // body unchanged.
    store->setDraftDetails(details);
    pause->advanceBy(3s);
    ASSERT_TRUE(waitUntilSaved(*store));
    const auto requests = draftRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(Json::parse(requests[1].body)["audience"], "only_paid");
    EXPECT_EQ(Json::parse(requests[1].body)["draft_body"], documentOf("Hello\n"));
}

TEST_F(EditorPageStoreTest, TypingWithShortGapsGivesOneSaveWithTheLatestText)
{
    auto store = loadedStore(11);
    QString text = "Hello";
    // Each edit lands 2900 ms after the previous one, under the 3000 ms pause, so the timer
    // restarts ten times. After the tenth, 2900 + 100 ms reaches the pause, and one PUT goes out
    // with Hello plus a to j.
    for (int i = 0; i < 10; ++i) {
        text += QChar('a' + i);
        type(*store, text);
        pause->advanceBy(2900ms);
    }
    EXPECT_FALSE(store->savingDraft());
    pause->advanceBy(100ms);
    ASSERT_TRUE(waitUntilSaved(*store));
    const auto requests = draftRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(Json::parse(requests[1].body)["draft_body"], documentOf("Helloabcdefghij"));
}

TEST_F(EditorPageStoreTest, FailedSavesAreSaidWithTheirReasonAndTheNextPauseSavesAgain)
{
    // Each case makes one request on the save path fail once, and names the reason the status must
    // then show.
    struct Case {
        const char *name;
        std::function<void(scrivo::testing::FakeService &)> failOnce;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"save rejected",
         [](auto &fake) {
             auto failed = std::make_shared<std::atomic<bool>>(false);
             fake.onPrefix("PUT", "/api/v1/drafts/", [failed](const RecordedRequest &r) {
                 // exchange(true) returns the old value, so the first PUT sees false and gets a
                 // 500, while every later PUT is answered as saved.
                 return failed->exchange(true) ? savedAnswer(r, 11) : Reply::json(500, "{}");
             });
         },
         "The service failed (500)."},
        {"account details rejected",
         [](auto &fake) {
             auto failed = std::make_shared<std::atomic<bool>>(false);
             // The account details page is fetched while saving; failing it once with 503 must
             // stop that save just as a rejected PUT does.
             auto details = scrivo::testing::publishPage(scrivo::testing::sampleAccountDetails());
             fake.on("GET", "/publish", [failed, details](const RecordedRequest &) {
                 return failed->exchange(true) ? Reply::text(200, details, "text/html") : Reply::text(503, "");
             });
         },
         "The service is not available (503)."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        auto store = loadedStore(11);
        // Installed after loading, so only the save's own requests meet the failure.
        c.failOnce(fake);
        // Counts the earlier requests, so the retry can be shown to add new ones.
        const auto before = draftRequests().size();
        type(*store, "First try");
        pause->advanceBy(3s);
        ASSERT_TRUE(waitFor([&] { return !store->savingDraft(); }));
        // Said by the editor, not alerted: the save is tried again.
        EXPECT_TRUE(errors.empty());
        // A failure leaves the status notSaved with the service's code and keeps the edit marked
        // unsaved, which is what lets a later pause try again.
        EXPECT_EQ(store->saveStatus().state, SaveStatus::State::notSaved);
        EXPECT_EQ(store->saveStatus().reason.toStdString(), c.reason);
        EXPECT_TRUE(store->hasUnsavedChanges());

        // A new edit after the failure starts the next pause, and the retry sends the latest text.
        type(*store, "Second try");
        pause->advanceBy(3s);
        ASSERT_TRUE(waitUntilSaved(*store));
        const auto requests = draftRequests();
        ASSERT_GT(requests.size(), before);
        EXPECT_EQ(requests.back().method, "PUT");
        EXPECT_EQ(Json::parse(requests.back().body)["draft_body"], documentOf("Second try"));
        EXPECT_EQ(store->saveStatus().state, SaveStatus::State::saved);
        EXPECT_TRUE(errors.empty());
        // Puts the fixture's draft and login routes back, so the next case starts from working
        // answers.
        scrivo::testing::addDraftRoutes(fake);
        scrivo::testing::addLoginRoutes(fake, loginAccount);
    }
}

TEST_F(EditorPageStoreTest, ACreateFailureIsSaidWithItsReason)
{
    // Every create fails, so the post never gets an id.
    fake.on("POST", "/api/v1/drafts", Reply::json(500, "{}"));
    auto store = makeStore();
    type(*store, "Text");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitFor([&] { return !store->savingDraft(); }));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(store->saveStatus().state, SaveStatus::State::notSaved);
    EXPECT_EQ(store->saveStatus().reason, "The service failed (500).");
    EXPECT_EQ(store->draftDetails().id, -1);
    // No details event appears: with no id from the service, the details never change.
    EXPECT_EQ(events, (std::vector<std::string>{"saving on", "saving off"}));
}

TEST_F(EditorPageStoreTest, ClosingTheEditorInThePauseSavesAtOnce)
{
    auto store = loadedStore(11);
    type(*store, "Last words");
    // Destroying the store while its pause still runs sends the pending save at once instead of
    // dropping it.
    store.reset();
    ASSERT_TRUE(waitForDraftRequests(2));
    // Waits for the answer too, so the shared record of open drafts can clear.
    ASSERT_TRUE(fake.waitForAnswered(fake.requestCount()));
    const auto requests = draftRequests();
    EXPECT_EQ(requests[1].method, "PUT");
    EXPECT_EQ(Json::parse(requests[1].body)["draft_body"], documentOf("Last words"));
    // OpenDrafts outlives the store and counts the edit as unsaved until the PUT is answered.
    EXPECT_TRUE(waitFor([] { return !OpenDrafts::anyUnsavedChanges(); }));
}

TEST_F(EditorPageStoreTest, ClosingTheEditorWhileANewPostIsCreatedSavesTheLaterTextToIt)
{
    // The helper types the text and holds the create behind the returned gate; HasFailure catches
    // an assertion that failed inside it.
    auto [gate, store] = typeWhileTheCreateIsHeld("First");
    ASSERT_FALSE(HasFailure());
    type(*store, "First and second");
    // The store is gone while its create is still unanswered, so saving the later text is left to
    // OpenDrafts.
    store.reset();
    EXPECT_TRUE(OpenDrafts::anyUnsavedChanges());

    bool done = false;
    bool saved = false;
    // The callback fires only once the held create is answered, and ok carries whether the pending
    // work was saved.
    OpenDrafts::saveAllNow([&](bool ok) {
        done = true;
        saved = ok;
    });
    gate->open();
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_TRUE(saved);
    EXPECT_FALSE(OpenDrafts::anyUnsavedChanges());
    // The later text goes in a single PUT to the id the held create returns, not in a second
    // create.
    EXPECT_EQ(createThenOneSave()["draft_body"], documentOf("First and second"));
}

TEST_F(EditorPageStoreTest, AStoreGoneDuringARequestIsNotTouched)
{
    auto gate = std::make_shared<Gate>();
    // Every PUT is held until the gate opens, so the store can be destroyed with its save in
    // flight.
    fake.onPrefix("PUT", "/api/v1/drafts/", [gate](const RecordedRequest &r) { return savedAnswer(r, 11).heldBy(gate); });
    auto store = loadedStore(11);
    type(*store, "Changed");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitForDraftRequests(2));
    store.reset();
    // Drops the events from before the reset, so only events caused by the late answer could
    // remain.
    events.clear();
    gate->open();
    ASSERT_TRUE(waitFor([] { return !OpenDrafts::anyUnsavedChanges(); }));
    // The answer arrives for a store that no longer exists. The empty events and errors show none
    // of its callbacks ran, while OpenDrafts still clears.
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(EditorPageStoreTest, EditsMadeWhileASaveRunsSurviveItsAnswerAndAreSavedAfterIt)
{
    auto gate = std::make_shared<Gate>();
    auto held = std::make_shared<std::atomic<bool>>(true);
    // Only the first PUT is held: exchange(false) returns true once, then false for every later
    // save.
    fake.onPrefix("PUT", "/api/v1/drafts/", [gate, held](const RecordedRequest &r) {
        auto reply = savedAnswer(r, 11);
        return held->exchange(false) ? reply.heldBy(gate) : reply;
    });
    auto store = loadedStore(11);
    store->setDraftTitle("Title while saving");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitForDraftRequests(2));
    // Edits made while the first PUT is held must not be overwritten when its answer arrives.
    store->setDraftTitle("Title after the save began");
    store->setDraftSubtitle("Subtitle after the save began");
    // This pause ends while the first save is still out. The third request appears only after the
    // gate opens, which shows saves do not overlap.
    pause->advanceBy(3s);
    gate->open();
    ASSERT_TRUE(waitUntilSaved(*store));

    EXPECT_EQ(store->draftTitle(), "Title after the save began");
    EXPECT_EQ(store->draftSubtitle(), "Subtitle after the save began");
    const auto requests = draftRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(Json::parse(requests[1].body)["draft_title"], "Title while saving");
    EXPECT_EQ(Json::parse(requests[2].body)["draft_title"], "Title after the save began");
    EXPECT_EQ(Json::parse(requests[2].body)["draft_subtitle"], "Subtitle after the save began");
}

TEST_F(EditorPageStoreTest, ANewPostIsCreatedOnceEvenWhenTheNextPauseEndsDuringTheCreate)
{
    auto [gate, store] = typeWhileTheCreateIsHeld("One");
    ASSERT_FALSE(HasFailure());
    type(*store, "One two");
    // Two pauses end while the create is held; neither may start a second create, or a PUT before
    // an id exists.
    pause->advanceBy(3s);
    type(*store, "One two three");
    pause->advanceBy(3s);
    // Nothing more leaves while the create is unanswered.
    QTest::qWait(0);
    // A zero wait lets queued events run, so a request started by those pauses would already show
    // here.
    EXPECT_EQ(draftRequests().size(), 1u);
    gate->open();
    ASSERT_TRUE(waitUntilSaved(*store));

    // Both later edits fold into one PUT carrying the newest text.
    EXPECT_EQ(createThenOneSave()["draft_body"], documentOf("One two three"));
}

TEST_F(EditorPageStoreTest, CommentSettingsOfANewPostFollowItsCreate)
{
    auto store = makeStore();
    auto details = store->draftDetails();
    // Comment settings are not part of a create, so they must reach the service in the PUT that
    // follows it.
    details.writeCommentPermissions = "only_paid";
    details.defaultCommentSort = "most_recent_first";
    store->setDraftDetails(details);
    type(*store, "Body");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitUntilSaved(*store));

    const auto sent = createThenOneSave();
    EXPECT_EQ(sent["write_comment_permissions"], "only_paid");
    EXPECT_EQ(sent["default_comment_sort"], "most_recent_first");
    EXPECT_EQ(store->draftDetails().writeCommentPermissions, "only_paid");
}

TEST_F(EditorPageStoreTest, RequestFailuresAreReportedAsTheServiceSaysThem)
{
    // A missing post and a refused test email each answer with a service error.
    fake.on("GET", "/api/v1/drafts/404", Reply::json(404, "{}"));
    fake.on("POST", "/api/v1/drafts/11/email", Reply::json(400, "{}"));
    auto store = loadedStore(11);
    store->sendTestEmail("reader@example.com");
    ASSERT_TRUE(waitFor([&] { return errors.size() == 1; }));
    // An action the author started is alerted, with the code and a short message.
    EXPECT_EQ(errors[0], "400 Could not send test email");
    ASSERT_TRUE(waitFor([&] { return !store->sendingTestEmail(); }));

    auto other = makeStore();
    other->loadDraft(404);
    ASSERT_TRUE(waitFor([&] { return other->saveStatus().state == SaveStatus::State::openFailed; }));
    // A failed open is said only in the status, so errors still holds just the one email alert.
    EXPECT_EQ(other->saveStatus().reason, "The post could not be opened: 404 Could not load draft details");
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(other->draftDetails().id, -1);
}

TEST_F(EditorPageStoreTest, WithoutAnAccountNothingIsSentOrReported)
{
    // With the account deleted, every network action is skipped silently.
    context().deleteObject(Account::fetchFirst(context()));
    ASSERT_FALSE(context().save());
    auto store = makeStore();
    EXPECT_EQ(store->draftDetails().draftAuthorID, -1);
    store->loadDraft(11);
    store->sendTestEmail("a@example.com");
    store->resetUUID();
    type(*store, "Text");
    pause->advanceBy(3s);
    QTest::qWait(0);
    EXPECT_FALSE(store->savingDraft());
    // Not even the load reaches the fake service.
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(EditorPageStoreTest, ATextPastTheBoundsIsNotConvertedAgainUntilItChanges)
{
    // Counts conversions, so the test can tell when the text is converted again.
    auto conversions = std::make_shared<std::atomic<int>>(0);
    EditorPageStore::Options options;
    options.convert = [conversions](const PublicationSession &s, std::string_view markdown) {
        ++*conversions;
        return MarkdownTransformer::markdownToJSON(s, markdown);
    };
    auto store = makeStore(options);
    store->loadDraft(11);
    ASSERT_TRUE(waitFor([&] { return store->draftDetails().id == 11; }));
    const auto before = draftRequests().size();
    const QString refusal = "The text is past what a post can hold (" +
                            QString::fromStdString(messageOf(DocumentLimits::tooDeep(DocumentLimits::Step::saving))) +
                            ").";
    // maxDepth quote markers nest the x deep enough for the saving step to refuse it as too deep.
    const QString deep = QString("> ").repeated(DocumentLimits::maxDepth) + "x";
    // Advances one pause and waits until the refusal is set and the save is no longer running.
    const auto refusedAfterPause = [&] {
        pause->advanceBy(3s);
        return waitFor([&] {
            return store->saveStatus().state == SaveStatus::State::refused && !store->savingDraft();
        });
    };
    type(*store, deep);
    ASSERT_TRUE(refusedAfterPause());
    EXPECT_EQ(store->saveStatus().reason, refusal);
    // The refusal follows one conversion, and no request is sent.
    EXPECT_EQ(*conversions, 1);

    // A new title with the same text: still refused, not converted again,
    // and leaving the post is not held up.
    store->setDraftTitle("Retitled");
    ASSERT_TRUE(refusedAfterPause());
    std::optional<bool> savedNow;
    // savePendingNow reports true with no request sent and no unsaved change left, so a refused
    // text does not hold up leaving the post.
    store->savePendingNow([&](bool saved) { savedNow = saved; });
    ASSERT_TRUE(waitFor([&] { return savedNow.has_value(); }));
    EXPECT_TRUE(*savedNow);
    // The title change reused the earlier refusal instead of converting the unchanged text again.
    EXPECT_EQ(*conversions, 1);
    EXPECT_EQ(draftRequests().size(), before);
    EXPECT_FALSE(store->hasUnsavedChanges());
    EXPECT_TRUE(errors.empty()) << "said by the editor, not alerted";

    // Every change of the text is converted again: still too deep, then saved.
    type(*store, deep + "y");
    // Any change of the text puts the status back to waiting before its pause ends.
    ASSERT_TRUE(waitFor([&] { return store->saveStatus().state == SaveStatus::State::waiting; }));
    ASSERT_TRUE(refusedAfterPause());
    EXPECT_EQ(*conversions, 2);
    type(*store, "> x");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitUntilSaved(*store));
    // That makes three conversions: the deep text, the deep text with y, and the short quote. The
    // earlier retitle goes out with this save.
    EXPECT_EQ(*conversions, 3);
    const Json sent = Json::parse(draftRequests().back().body);
    EXPECT_EQ(sent["draft_title"], "Retitled");
    EXPECT_EQ(sent["draft_body"], documentOf("> x"));
    EXPECT_EQ(store->saveStatus().state, SaveStatus::State::saved);
    EXPECT_TRUE(errors.empty());
}

TEST_F(EditorPageStoreTest, ConversionsRunOffTheMainThreadOneEditorAtATime)
{
    // Recorded under a mutex, because conversions run on another thread.
    struct Seen {
        std::mutex mutex;
        std::set<std::thread::id> threads;
        int running = 0;
        int mostAtOnce = 0;
    };
    auto seen = std::make_shared<Seen>();
    EditorPageStore::Options options;
    options.convert = [seen](const PublicationSession &s, std::string_view markdown) {
        {
            std::lock_guard lock(seen->mutex);
            seen->threads.insert(std::this_thread::get_id());
            // running counts the conversions in progress, and mostAtOnce keeps its highest value.
            seen->mostAtOnce = std::max(seen->mostAtOnce, ++seen->running);
        }
        auto result = MarkdownTransformer::markdownToJSON(s, markdown);
        std::lock_guard lock(seen->mutex);
        --seen->running;
        return result;
    };
    auto first = makeStore(options);
    auto second = makeStore(options);
    type(*first, "First editor");
    type(*second, "Second editor");
    // One pause ends for both editors at once, so their conversions would overlap if they ran in
    // parallel.
    pause->advanceBy(3s);
    ASSERT_TRUE(waitUntilSaved(*first));
    ASSERT_TRUE(waitUntilSaved(*second));

    std::lock_guard lock(seen->mutex);
    ASSERT_EQ(seen->threads.size(), 1u) << "both on the editors' one serial queue";
    // The one conversion thread is not the test's main thread.
    EXPECT_NE(*seen->threads.begin(), std::this_thread::get_id());
    // Never more than one conversion at a time across both editors.
    EXPECT_EQ(seen->mostAtOnce, 1);
}

TEST_F(EditorPageStoreTest, APostPastTheBoundsIsRefusedWhenTypedOrOpenedAndNoTextIsLost)
{
    using DocumentLimits::Step;
    auto store = loadedStore(11);
    const auto before = draftRequests().size();
    const QString deep = QString("> ").repeated(DocumentLimits::maxDepth) + "x";
    type(*store, deep);
    pause->advanceBy(3s);
    ASSERT_TRUE(waitFor(
        [&] { return store->saveStatus().state == SaveStatus::State::refused && !store->savingDraft(); }));
    EXPECT_EQ(store->saveStatus().reason.toStdString(),
              "The text is past what a post can hold (" + messageOf(DocumentLimits::tooDeep(Step::saving)) + ").");
    EXPECT_TRUE(errors.empty());
    // No request leaves for the refused text, and the editor keeps the text as typed.
    EXPECT_EQ(draftRequests().size(), before);
    EXPECT_EQ(store->markdownBody(), deep);

    // Taking some nesting out saves the text again.
    type(*store, "> x");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitUntilSaved(*store));
    EXPECT_EQ(Json::parse(draftRequests().back().body)["draft_body"], documentOf("> x"));

    // A post that could not be saved again is not opened.
    auto tooDeep = scrivo::testing::sampleDraftDetails(12);
    // Builds a stored body 900 blockquotes deep, which the opening step refuses as too deep.
    std::string body = R"({"type":"doc","content":[)";
    for (int i = 0; i < 900; ++i)
        body += R"({"type":"blockquote","content":[)";
    body += R"({"type":"text","text":"x"})";
    for (int i = 0; i < 900; ++i)
        body += "]}";
    // Each ]} in the loop closes one blockquote's content and object; the last pair closes the
    // doc.
    tooDeep["draft_body"] = body + "]}";
    fake.on("GET", "/api/v1/drafts/12", Reply::json(200, tooDeep.dump()));
    errors.clear();
    auto other = makeStore();
    other->loadDraft(12);
    ASSERT_TRUE(waitFor([&] { return other->saveStatus().state == SaveStatus::State::openFailed; }));
    EXPECT_EQ(other->saveStatus().reason.toStdString(),
              "The post could not be opened: " + messageOf(DocumentLimits::tooDeep(Step::opening)));
    EXPECT_TRUE(errors.empty());
    // The refused post is not taken in, and the details stay those of a new post.
    EXPECT_EQ(other->draftDetails().id, -1);
}

// No journal (none could be made, or its writes fail): every editor's status
// says so, the editors open before and after alike, and the save bar shows
// it from the status alone, for as long as it lasts.
TEST_F(EditorPageStoreTest, WithoutAJournalEveryEditorsStatusSaysSo)
{
    auto before = makeStore();
    // Before any problem is set, the status carries no journal message.
    ASSERT_FALSE(before->saveStatus().journalProblem);
    // JournalHealth is one shared instance, so the problem reaches the store made before it as
    // well as the one made after.
    JournalHealth::instance().setUnavailable(PlatformError{"posix", 13, "Permission denied"});
    auto after = makeStore();
    const QString notKept = JournalHealth::unavailableText(QStringLiteral("Permission denied"));
    for (EditorPageStore *store : {before.get(), after.get()}) {
        // The save state is untouched; only the journal message is added.
        EXPECT_EQ(store->saveStatus().state, SaveStatus::State::saved);
        EXPECT_EQ(store->saveStatus().journalProblem, notKept);
        SaveProblemBar bar;
        bar.show();
        bar.showStatus(store->saveStatus());
        EXPECT_TRUE(bar.isVisible());
        EXPECT_TRUE(bar.journalMessage()->isVisible());
        EXPECT_EQ(bar.journalMessage()->text(), notKept);
        // Only the journal line shows, and the save message stays hidden since nothing failed to
        // save.
        EXPECT_FALSE(bar.message()->isVisible());
    }
    // The journal writes again: the status drops it, and the bar with it.
    JournalHealth::instance().setWriteProblem(std::nullopt);
    // Clearing the write problem reaches both stores' statuses without any new edit.
    EXPECT_TRUE(waitFor([&] { return !before->saveStatus().journalProblem && !after->saveStatus().journalProblem; }));
    SaveProblemBar bar;
    bar.show();
    bar.showStatus(after->saveStatus());
    // With neither a save problem nor a journal problem, the bar hides itself.
    EXPECT_FALSE(bar.isVisible());
}
