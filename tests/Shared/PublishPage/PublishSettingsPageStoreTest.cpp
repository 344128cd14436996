/*
 * Tests the publish page store on its own, without a sheet. saveDraft reads the account details
 * and then PUTs the post, while publish and schedule POST to the post's routes. Each returns a
 * cold single that sends only when subscribed. The fixture's run helper subscribes and pumps the
 * virtual main thread until a terminal event arrives, and the tests read the fake service's
 * request log to check order, bodies and failure messages.
 */
#include "support/PublishFixture.h"

#include "Shared/PublishPage/PublishSettingsPageStore.h"
#include "support/AwaitSingle.h"

#include <gtest/gtest.h>

using namespace scrivo;
using namespace scrivo::test;
using scrivo::testing::Reply;

namespace {

class PublishStoreTest : public PublishTest {
protected:
    // The store is given the fixture's main scheduler, so its work runs only when the test pumps
    // or advances it.
    std::shared_ptr<PublishSettingsPageStore> makeStore(PlumewayDraftDetails details)
    {
        return PublishSettingsPageStore::create(context(), currentAccount->account(), std::move(details), main);
    }

    // Subscribes and runs the virtual main thread until the stream ended.
    scrivo::testing::Outcome<PlumewayDraftDetails> run(const rx::Single<PlumewayDraftDetails> &single)
    {
        // Shared by both callbacks and the wait: each callback records its result and counts a
        // terminal event, and finished() reads that count.
        auto outcome = std::make_shared<scrivo::testing::Outcome<PlumewayDraftDetails>>();
        single.subscribe(
            [outcome](PlumewayDraftDetails value) {
                outcome->value = std::move(value);
                ++outcome->terminalEvents;
            },
            [outcome](Error error) {
                outcome->error = std::move(error);
                ++outcome->terminalEvents;
            });
        EXPECT_TRUE(pumpUntil([&] { return outcome->finished(); }));
        return *outcome;
    }
};

} // namespace

TEST_F(PublishStoreTest, ASaveSendsTheDetailsWithTheFreshBylineAndExplicitNulls)
{
    storeAccount(loginAccount.sid);
    auto details = draft(12, [](nlohmann::json &d) {
        d["audience"] = "only_paid";
        d["draft_subtitle"] = "Sub";
        d["write_comment_permissions"] = "none";
    });
    auto store = makeStore(details);

    auto outcome = run(store->saveDraft());

    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(draftCalls(), (std::vector<std::string>{"GET /publish", "PUT /api/v1/drafts/12"}));
    // Index 1 is the PUT, so its cookie carries the session stored at the start.
    EXPECT_EQ(fake.requests()[1].header("Cookie"), "plumeway.sid=" + loginAccount.sid);
    EXPECT_EQ(details.audience, "only_paid");
    const nlohmann::json expected = saveBody(details);
    // saveBody writes the absent cover image and social title as explicit JSON nulls instead of
    // leaving the keys out.
    EXPECT_TRUE(expected["cover_image"].is_null() && expected["social_title"].is_null());
    EXPECT_EQ(bodyOf(1), expected);
    // The store's own state is what it was.
    EXPECT_EQ(store->draftDetails(), details);
    EXPECT_FALSE(store->publishingDraft());
}

TEST_F(PublishStoreTest, AbsentCommentPermissionsGoOutAsThePublicationsDefaultElseEveryone)
{
    storeAccount(loginAccount.sid);
    // One pass with the publication's default set to none, and one with no default at all, which
    // must fall back to everyone.
    for (const char *publicationDefault : {"none", ""}) {
        SCOPED_TRACE(publicationDefault);
        auto details = loginAccount.details;
        // An empty string means the key is left out of the account details.
        if (*publicationDefault)
            details["pub"]["default_write_comment_permissions"] = publicationDefault;
        fake.on("GET", "/publish", Reply::text(200, scrivo::testing::publishPage(details), "text/html"));
        const std::size_t before = fake.requestCount();
        auto store = makeStore(draft(12, [](nlohmann::json &d) { d["write_comment_permissions"] = nullptr; }));

        ASSERT_TRUE(run(store->saveDraft()).value);
        // before + 1 is the PUT, after the account read at before.
        EXPECT_EQ(bodyOf(before + 1)["write_comment_permissions"], *publicationDefault ? publicationDefault : "everyone");
    }
}

TEST_F(PublishStoreTest, StreamsAreColdAndEverySubscriptionSendsAgain)
{
    storeAccount(loginAccount.sid);
    auto store = makeStore(draft(12));
    auto save = store->saveDraft();
    auto publish = store->publish(false);
    auto schedule = store->schedule(std::nullopt);
    // Running due work before any subscription must send nothing; creating the singles is not
    // enough.
    main->runDue();
    EXPECT_EQ(fake.requestCount(), 0u);

    // The same publish single subscribed twice sends twice, and a later save still does its own
    // account read.
    ASSERT_TRUE(run(publish).value);
    ASSERT_TRUE(run(publish).value);
    ASSERT_TRUE(run(save).value);
    EXPECT_EQ(draftCalls(), (std::vector<std::string>{"POST /api/v1/drafts/12/publish", "POST /api/v1/drafts/12/publish",
                                                      "GET /publish", "PUT /api/v1/drafts/12"}));
    EXPECT_EQ(bodyOf(0), (nlohmann::json{{"send", false}, {"theBrowserLinks", nullptr}}));
}

TEST_F(PublishStoreTest, ScheduleSendsTheInstantInUtcOrNullWithTheEmailFlag)
{
    storeAccount(loginAccount.sid);
    auto store = makeStore(draft(12));
    // 14:07:30.250 at five hours behind UTC goes out as 19:07:30Z, converted to UTC with the
    // milliseconds dropped.
    const QDateTime at(QDate(2031, 3, 5), QTime(14, 7, 30, 250), Qt::OffsetFromUTC, -5 * 3600);

    ASSERT_TRUE(run(store->schedule(at)).value);
    // Turning the email flag off between calls shows that the schedule body reads the store's
    // current details.
    store->editDraftDetails([](PlumewayDraftDetails &d) { d.shouldSendEmail = false; });
    ASSERT_TRUE(run(store->schedule(std::nullopt)).value);

    EXPECT_EQ(draftCalls(), (std::vector<std::string>{"POST /api/v1/drafts/12/schedule",
                                                      "POST /api/v1/drafts/12/schedule"}));
    EXPECT_EQ(bodyOf(0), (nlohmann::json{{"should_send_email", true}, {"post_date", "2031-03-05T19:07:30Z"}}));
    EXPECT_EQ(bodyOf(1), (nlohmann::json{{"should_send_email", false}, {"post_date", nullptr}}));
}

TEST_F(PublishStoreTest, AnEditMadeWhileTheAccountDetailsTravelIsSaved)
{
    storeAccount(loginAccount.sid);
    auto gate = std::make_shared<scrivo::testing::Gate>();
    // The account read is held behind the gate until the edit is made, so the PUT built afterwards
    // must carry the edited title.
    fake.on("GET", "/publish",
            Reply::text(200, scrivo::testing::publishPage(loginAccount.details), "text/html").heldBy(gate));
    auto store = makeStore(draft(12));
    auto outcome = std::make_shared<bool>(false);
    store->saveDraft().subscribe([outcome](PlumewayDraftDetails) { *outcome = true; });
    // Waits until the held GET has reached the fake, so the edit truly happens while it is in
    // flight.
    ASSERT_TRUE(fake.waitForRequests(1, std::chrono::seconds(60)));

    store->editDraftDetails([](PlumewayDraftDetails &d) { d.socialTitle = "Changed while waiting"; });
    gate->open();

    ASSERT_TRUE(pumpUntil([&] { return *outcome; }));
    EXPECT_EQ(bodyOf(1)["social_title"], "Changed while waiting");
}

TEST_F(PublishStoreTest, FailuresPassOnAndAFailedAccountStepSendsNoSave)
{
    storeAccount(loginAccount.sid);
    auto store = makeStore(draft(12));
    fake.on("GET", "/publish", Reply::text(500, "down"));
    auto outcome = run(store->saveDraft());
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(messageOf(*outcome.error), "500 Could not get account details");
    // The failed account read stops the chain: no PUT follows.
    EXPECT_EQ(draftCalls(), (std::vector<std::string>{"GET /publish"}));

    // Every POST under the drafts prefix now answers 422, so the publish fails with that status in
    // its message.
    fake.onPrefix("POST", "/api/v1/drafts/", Reply::json(422, "{}"));
    outcome = run(store->publish(true));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(messageOf(*outcome.error), "422 Could not publish post");
}

TEST_F(PublishStoreTest, WithoutAnAccountEveryStepFailsWithAMessageAndSendsNothing)
{
    auto store = makeStore(draft(12));
    // No account was stored in this test.
    EXPECT_FALSE(store->account());
    for (const auto &single : {store->saveDraft(), store->publish(true), store->schedule(std::nullopt)}) {
        auto outcome = run(single);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(messageOf(*outcome.error), PublishSettingsPageStore::noAccountMessage);
    }
    EXPECT_EQ(fake.requestCount(), 0u);
}
