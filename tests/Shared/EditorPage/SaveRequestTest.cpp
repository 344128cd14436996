/*
 * Drives SaveRequest against the fake service with no editor involved. Each test starts one save
 * of Markdown over a post's details and waits on the main thread for its single result or error.
 * It then checks which requests reached the service and what the request reports afterwards: its
 * digest, whether a write went out, a post changed elsewhere, or a failed conversion. The fixture
 * serves post 11 and lists a row for post 12, so the requests before a write follow fixed paths.
 */
#include "support/EditorStoreFixture.h"

#include "Reactive/MainScheduler.h"
#include "Shared/EditorPage/SaveRequest.h"
#include "Shared/EditorPage/SentDigest.h"

#include <atomic>
#include <memory>
#include <optional>

using namespace scrivo;
using namespace scrivo::test;

namespace {

using Details = PlumewayDraftDetails;

// One save's requests against the fake service, without an editor: post 11
// keeps what is saved to it and the drafts list shows it beside post 12.
class SaveRequestTest : public EditorStoreTest {
protected:
    void SetUp() override
    {
        EditorStoreTest::SetUp();
        post.serveOn(fake, 11);
        post.listOn(fake, {scrivo::testing::sampleDraftRow(12)});
        // A copy of the signed-in account's session; every SaveRequest built here talks through
        // it.
        live = *currentAccount->session();
    }

    // What one save ended with: a result on success, or the error it failed with.
    struct Ended {
        SaveRequest::Result value;
        std::optional<Error> error;
    };

    // Starts the save of `markdown` over `details` and waits for its end,
    // which arrives on the main thread.
    std::optional<Ended> run(SaveRequest &request, Details details, const QString &markdown, SaveRequest::Known known,
                             SaveRequest::Sending sending = {})
    {
        // Shared with both callbacks, so they still write into live storage if the wait below
        // times out and run returns first.
        auto ended = std::make_shared<std::optional<Ended>>();
        request.start(std::make_shared<const Details>(std::move(details)), markdown, std::move(known),
                      std::move(sending))
            .observeOn(rx::mainScheduler())
            .subscribe([ended](SaveRequest::Result value) { *ended = Ended{std::move(value), std::nullopt}; },
                       [ended](Error error) { *ended = Ended{std::nullopt, std::move(error)}; });
        // EXPECT rather than ASSERT, since this function returns a value; on timeout the empty
        // optional comes back and each test asserts on it.
        EXPECT_TRUE(waitFor([&] { return ended->has_value(); }));
        return *ended;
    }

    SaveRequest request() const
    {
        // The real Markdown-to-JSON converter and the editor's background scheduler.
        return SaveRequest(live, &MarkdownTransformer::markdownToJSON, EditorPageStore::editorBackgroundScheduler());
    }

    // Post 11 as an editor holds it after reading it now (the body travels as Markdown).
    Details held() const
    {
        auto details = Details::fromJson(post.current());
        // Cleared because the text to save travels separately as the markdown argument.
        details.draftBody.clear();
        return details;
    }
    // A post's version is its draft_updated_at text.
    std::string version() const { return post.current()["draft_updated_at"].get<std::string>(); }

    // The requests from `from` on, as "METHOD path".
    std::vector<std::string> requestsSince(std::size_t from) const
    {
        std::vector<std::string> lines;
        const auto all = fake.requests();
        // Starting at `from` keeps requests made during SetUp and by earlier cases out of the
        // comparison.
        for (std::size_t i = from; i < all.size(); ++i)
            lines.push_back(all[i].method + " " + all[i].path);
        return lines;
    }

    ServicePost post{11};
    PublicationSession live{"", ""};
};

} // namespace

TEST_F(SaveRequestTest, AVersionThisEditorReadIsCheckedInTheListAndTheTextWrittenOnceItsDigestIsNoted)
{
    auto save = request();
    const auto before = fake.requestCount();
    std::optional<std::size_t> requestsWhenNoted;
    std::string noted;
    // Records how many requests the fake had seen when the digest arrived, to prove the digest is
    // noted before the first request goes out.
    SaveRequest::Sending sending{rx::mainScheduler(), [&](const std::string &digest) {
                                     requestsWhenNoted = fake.requestCount();
                                     noted = digest;
                                 },
                                 nullptr};
    // The version just read is known, so the drafts list suffices and no details read comes before
    // the PUT.
    const auto ended = run(save, held(), "Written here", {{version()}, {}, ""}, std::move(sending));
    ASSERT_TRUE(ended && !ended->error) << (ended && ended->error ? messageOf(*ended->error) : "");
    ASSERT_TRUE(ended->value);
    EXPECT_EQ(ended->value->draftBody, documentOf("Written here"));
    EXPECT_EQ(requestsWhenNoted, before) << "noted before anything is sent";
    EXPECT_EQ(noted, save.digest());
    // The digest noted equals the one taken from what the service answered.
    EXPECT_EQ(save.digest(), sentDigest(*ended->value));
    EXPECT_TRUE(save.writeSent());
    EXPECT_FALSE(save.changedElsewhere());
    EXPECT_FALSE(save.conversionFailed());
    const std::vector<std::string> expected{"GET /publish", "GET /api/v1/drafts", "PUT /api/v1/drafts/11"};
    EXPECT_EQ(requestsSince(before), expected);
}

TEST_F(SaveRequestTest, AVersionWrittenElsewhereStopsTheWriteUnlessItHoldsATextThisProgramSent)
{
    struct Case {
        const char *name;
        bool ownText;       // the version there holds a text this program sent
        bool alreadyThere;  // ... and it is exactly what would be written
    };
    const Case cases[] = {
        {"changed elsewhere", false, false},
        {"this program's own save whose answer was lost", true, false},
        {"what would be written is there already", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string readVersion = version();
        // Moves the post to a new version, leaving readVersion stale; with alreadyThere the new
        // body equals what this save would write.
        post.changeElsewhere(c.alreadyThere ? "Written here" : "Written in another program");
        const std::string there = version();
        SaveRequest::Known known{{readVersion}, {}, ""};
        if (c.ownText)
            known.sentDigests.push_back(sentDigest(Details::fromJson(post.current())));
        auto save = request();
        const auto before = fake.requestCount();
        const auto ended = run(save, held(), "Written here", known);
        ASSERT_TRUE(ended);
        const auto requests = requestsSince(before);
        const std::vector<std::string> checked{"GET /publish", "GET /api/v1/drafts", "GET /api/v1/drafts/11"};
        ASSERT_GE(requests.size(), checked.size());
        EXPECT_EQ(std::vector<std::string>(requests.begin(), requests.begin() + 3), checked)
            << "a time never seen sends the check to the post's details";
        if (!c.ownText) {
            ASSERT_TRUE(ended->error);
            ASSERT_TRUE(save.changedElsewhere());
            EXPECT_EQ(save.changedElsewhere()->draftBody, documentOf("Written in another program"));
            EXPECT_FALSE(save.writeSent());
            // Three requests means the checks ran and no PUT followed.
            EXPECT_EQ(requests.size(), 3u) << "nothing written";
            EXPECT_EQ(post.current()["draft_body"], documentOf("Written in another program"));
            continue;
        }
        ASSERT_FALSE(ended->error) << messageOf(*ended->error);
        EXPECT_FALSE(save.changedElsewhere());
        EXPECT_EQ(save.ownVersions(), std::vector<std::string>{there});
        // The PUT is skipped when the body there already matches: 3 requests instead of 4.
        EXPECT_EQ(save.writeSent(), !c.alreadyThere);
        EXPECT_EQ(requests.size(), c.alreadyThere ? 3u : 4u);
        EXPECT_EQ(post.current()["draft_body"], documentOf("Written here"));
    }
}

TEST_F(SaveRequestTest, ACreateWhoseEarlierTryWentUnansweredSavesThePostItMadeInsteadOfASecond)
{
    // The earlier try made post 12: the list shows it by its title, and it
    // holds the text that try sent.
    auto made = scrivo::testing::sampleDraftDetails(12);
    made["draft_title"] = "A new post";
    made["draft_body"] = documentOf("First words");
    auto row = scrivo::testing::sampleDraftRow(12);
    row["draft_title"] = "A new post";
    fake.on("GET", "/api/v1/drafts",
            Reply::json(200, Json::array({scrivo::testing::sampleDraftRow(11), row}).dump()));
    fake.on("GET", "/api/v1/drafts/12", Reply::json(200, made.dump()));
    fake.on("PUT", "/api/v1/drafts/12", [](const RecordedRequest &r) { return savedAnswer(r, 12); });

    // Both passes see the same list with a same-titled post 12. Only an earlier try's digest and
    // send time lead the save to that post; without them it creates a new one.
    for (const bool earlierTry : {false, true}) {
        SCOPED_TRACE(earlierTry ? "an earlier create went unanswered" : "no earlier create");
        Details fresh = held();
        // An id of -1 is a post not made yet.
        fresh.id = -1;
        fresh.draftTitle = "A new post";
        SaveRequest::Known known;
        if (earlierTry) {
            known.sentDigests.push_back(sentDigest(Details::fromJson(made)));
            known.createSentAt = "2024-05-01T09:00:00.000Z";
        }
        auto save = request();
        const auto before = fake.requestCount();
        const auto ended = run(save, fresh, "First words, and more", known);
        ASSERT_TRUE(ended && !ended->error);
        ASSERT_TRUE(ended->value);
        EXPECT_TRUE(save.answerHoldsSent());
        const auto requests = requestsSince(before);
        if (earlierTry) {
            const std::vector<std::string> expected{"GET /publish", "GET /api/v1/drafts", "GET /api/v1/drafts/12",
                                                    "PUT /api/v1/drafts/12"};
            EXPECT_EQ(requests, expected);
            // The post the earlier try made is written, not a second one.
            EXPECT_EQ(ended->value->id, 12);
        } else {
            const std::vector<std::string> expected{"GET /publish", "POST /api/v1/drafts"};
            EXPECT_EQ(requests, expected);
            EXPECT_EQ(ended->value->id, 500);
        }
    }
}

TEST_F(SaveRequestTest, ATextThatCannotBeConvertedSendsNothingAndSaysWhy)
{
    // A converter that always returns an error, so the save fails before any request.
    SaveRequest save(live,
                     [](const PublicationSession &, std::string_view) -> std::variant<std::string, Error> {
                         return Error{ScrivoError{"past what a post can hold"}};
                     },
                     EditorPageStore::editorBackgroundScheduler());
    bool noted = false;
    const auto before = fake.requestCount();
    const auto ended = run(save, held(), "Too much", {{version()}, {}, ""},
                           {rx::mainScheduler(), [&](const std::string &) { noted = true; }, nullptr});
    ASSERT_TRUE(ended && ended->error);
    EXPECT_EQ(messageOf(*ended->error), "past what a post can hold");
    EXPECT_TRUE(save.conversionFailed());
    EXPECT_FALSE(save.writeSent());
    // No digest is taken when conversion fails, so the noting callback never runs.
    EXPECT_TRUE(save.digest().empty());
    EXPECT_FALSE(noted);
    // Not even the publish check is sent.
    EXPECT_EQ(fake.requestCount(), before);
}
