/*
 * Drives a single SaveRequest against the fake service and checks both how it ended and the exact
 * requests it sent. Each test builds a request over the fixture's session and starts it through
 * run with the post's details, the Markdown to send and what the program already knows: versions
 * it saw, texts it sent, an earlier create. Afterwards it reads the request's flags: writeSent,
 * changedElsewhere, ownVersions, maybeTwice, conversionFailed and digest. The Sending callback
 * notes the digest and the listed posts, and its timing is checked against the fake's request
 * count to prove what is noted before anything goes out.
 */
#include "support/EditorStoreFixture.h"

#include "Reactive/MainScheduler.h"
#include "Shared/EditorPage/Draft/SaveRequest.h"
#include "Shared/EditorPage/Draft/SentDigest.h"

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
    // The list shows post 11 beside post 12, so version checks and create lookups see more than
    // one row; live is copied only after the base set-up, which provides currentAccount.
    void SetUp() override
    {
        EditorStoreTest::SetUp();
        post.serveOn(fake, 11);
        post.listOn(fake, {scrivo::testing::sampleDraftRow(12)});
        live = *currentAccount->session();
    }

    // Holds either the request's result or its error, whichever ended it.
    struct Ended {
        SaveRequest::Result value;
        std::optional<Error> error;
    };

    // Starts the save of `markdown` over `details` and waits for its end,
    // which arrives on the main thread.
    std::optional<Ended> run(SaveRequest &request, Details details, const QString &markdown, SaveRequest::Known known,
                             SaveRequest::Sending sending = {})
    {
        // The end is kept in storage shared by both callbacks, so a result that arrives after run
        // has stopped waiting writes to live memory; when waitFor times out, run returns an empty
        // optional.
        auto ended = std::make_shared<std::optional<Ended>>();
        request.start(std::make_shared<const Details>(std::move(details)), markdown, std::move(known),
                      std::move(sending))
            .observeOn(rx::mainScheduler())
            .subscribe([ended](SaveRequest::Result value) { *ended = Ended{std::move(value), std::nullopt}; },
                       [ended](Error error) { *ended = Ended{std::nullopt, std::move(error)}; });
        EXPECT_TRUE(waitFor([&] { return ended->has_value(); }));
        return *ended;
    }

    SaveRequest request() const
    {
        // Each call makes a fresh request with the real Markdown converter, so the body on the
        // service is what the text converts to and can be compared with documentOf.
        return SaveRequest(live, &MarkdownTransformer::markdownToJSON, EditorPageOptions::editorBackgroundScheduler());
    }

    // Post 11 as an editor holds it after reading it now (the body travels as Markdown).
    Details held() const
    {
        // The body is cleared because the editor keeps its text as Markdown and passes it to start
        // separately.
        auto details = Details::fromJson(post.current());
        details.draftBody.clear();
        return details;
    }
    std::string version() const { return post.current()["draft_updated_at"].get<std::string>(); }

    // The requests from `from` on, as "METHOD path".
    std::vector<std::string> requestsSince(std::size_t from) const
    {
        std::vector<std::string> lines;
        const auto all = fake.requests();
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
    // A version the editor read is found in the drafts list, so no details fetch is needed and the
    // order is /publish, list, PUT.
    auto save = request();
    const auto before = fake.requestCount();
    std::optional<std::size_t> requestsWhenNoted;
    std::string noted;
    // The note must come while the fake's request count is still unchanged, that is before the
    // first request, and its digest must match the text the service answers with.
    SaveRequest::Sending sending{rx::mainScheduler(),
                                 [&](const std::string &digest, const std::optional<std::vector<std::int64_t>> &listed) {
                                     requestsWhenNoted = fake.requestCount();
                                     noted = digest;
                                     EXPECT_FALSE(listed) << "only a create notes the posts listed before it";
                                 },
                                 nullptr};
    // The read version goes in as seen, with no sent texts and no earlier create.
    const auto ended = run(save, held(), "Written here", {{version()}, {}, {}}, std::move(sending));
    ASSERT_TRUE(ended && !ended->error) << (ended && ended->error ? messageOf(*ended->error) : "");
    ASSERT_TRUE(ended->value);
    EXPECT_EQ(ended->value->draftBody, documentOf("Written here"));
    EXPECT_EQ(requestsWhenNoted, before) << "noted before anything is sent";
    EXPECT_EQ(noted, save.digest());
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
    // In each case the post is changed after this editor read it, so the list shows a version
    // never seen and the request fetches post 11 to look inside. A foreign text stops the save,
    // puts the post's current details in changedElsewhere and writes nothing. A text whose digest
    // this program sent is taken as its own version. The PUT is skipped when the post already
    // holds exactly what would be sent, giving three requests instead of four.
    const Case cases[] = {
        {"changed elsewhere", false, false},
        {"this program's own save whose answer was lost", true, false},
        {"what would be written is there already", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the change, so known holds only the older version.
        const std::string readVersion = version();
        post.changeElsewhere(c.alreadyThere ? "Written here" : "Written in another program");
        const std::string there = version();
        SaveRequest::Known known{{readVersion}, {}, {}};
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
            EXPECT_EQ(requests.size(), 3u) << "nothing written";
            EXPECT_EQ(post.current()["draft_body"], documentOf("Written in another program"));
            continue;
        }
        ASSERT_FALSE(ended->error) << messageOf(*ended->error);
        EXPECT_FALSE(save.changedElsewhere());
        EXPECT_EQ(save.ownVersions(), std::vector<std::string>{there});
        EXPECT_EQ(save.writeSent(), !c.alreadyThere);
        EXPECT_EQ(requests.size(), c.alreadyThere ? 3u : 4u);
        EXPECT_EQ(post.current()["draft_body"], documentOf("Written here"));
    }
}

TEST_F(SaveRequestTest, AFirstCreateNotesThePostsListedBeforeItGoesOut)
{
    std::optional<std::vector<std::int64_t>> noted;
    std::optional<std::size_t> requestsWhenNoted;
    SaveRequest::Sending sending{rx::mainScheduler(),
                                 [&](const std::string &, const std::optional<std::vector<std::int64_t>> &listed) {
                                     noted = listed;
                                     requestsWhenNoted = fake.requestCount();
                                 },
                                 nullptr};
    // An id of -1 makes this save a create.
    Details fresh = held();
    fresh.id = -1;
    fresh.draftTitle = "A new post";
    auto save = request();
    const auto before = fake.requestCount();
    const auto ended = run(save, fresh, "First words", {}, std::move(sending));
    ASSERT_TRUE(ended && !ended->error);
    ASSERT_TRUE(ended->value);
    EXPECT_EQ(ended->value->id, 500);
    // A create reads the list first, to note which posts exist before it, then /publish, then
    // POST; the fake answers a create with id 500.
    EXPECT_EQ(requestsSince(before), (std::vector<std::string>{"GET /api/v1/drafts", "GET /publish", "POST /api/v1/drafts"}));
    EXPECT_EQ(fake.requests()[before].query, "&filter=draft&offset=0&limit=40") << "the list a new post is made in";
    ASSERT_TRUE(noted);
    EXPECT_EQ(*noted, (std::vector<std::int64_t>{11, 12}));
    // A count of before + 1 means only the list request had gone out when the note was made, so
    // the note also precedes /publish.
    EXPECT_EQ(requestsWhenNoted, before + 1) << "noted after the list, before the create";
}

// A new post's earlier create went unanswered; the service now lists post 12
// (and, in some cases, post 14), titled and holding what that create sent.
// Which of them may be what the create made decides what is written.
TEST_F(SaveRequestTest, AnUnansweredCreateIsFoundOnlyInAPostThatCannotBeAnOlderOne)
{
    struct Case {
        const char *name;
        std::optional<std::vector<std::int64_t>> listedBefore;
        bool twoAlike;            // post 14 is new too, alike in title and text
        const char *titleNow;     // the editor's title now
        std::vector<std::string> expected;
        std::int64_t written;     // the post written; 0: none
    };
    const std::vector<std::string> adopted{"GET /publish", "GET /api/v1/drafts", "GET /api/v1/drafts/12",
                                           "PUT /api/v1/drafts/12"};
    // With only post 11 listed before, post 12 is new and its text digest matches. It is fetched
    // and written with PUT, even if the editor's title changed since. If 12 was already listed, it
    // cannot be the create's result, and a fresh POST goes out. Two new matching posts leave the
    // choice open, so nothing is written. Without the earlier list, every listed post is fetched
    // and none is adopted.
    const Case cases[] = {
        {"post 12 is new: it is what the create made", std::vector<std::int64_t>{11}, false, "A new post", adopted, 12},
        {"the title changed since the create", std::vector<std::int64_t>{11}, false, "A title typed later", adopted,
         12},
        {"post 12 was there before: a look-alike, and the post is made", std::vector<std::int64_t>{11, 12}, false,
         "A new post", {"GET /publish", "GET /api/v1/drafts", "POST /api/v1/drafts"}, 500},
        {"two new posts may be it: neither is written", std::vector<std::int64_t>{11}, true, "A new post",
         {"GET /publish", "GET /api/v1/drafts", "GET /api/v1/drafts/12", "GET /api/v1/drafts/14"}, 0},
        {"the posts there before are not known: none is taken for it", std::nullopt, false, "A new post",
         {"GET /publish", "GET /api/v1/drafts", "GET /api/v1/drafts/11", "GET /api/v1/drafts/12"}, 0},
    };
    auto made = [](std::int64_t id) {
        auto details = scrivo::testing::sampleDraftDetails(id);
        details["draft_title"] = "A new post";
        details["draft_body"] = documentOf("First words");
        return details;
    };
    auto rowOf = [](std::int64_t id) {
        auto row = scrivo::testing::sampleDraftRow(id);
        row["draft_title"] = "A new post";
        return row;
    };
    // Posts 12 and 14 serve the same created text and accept saves for every case; only the list
    // differs per case.
    for (std::int64_t id : {12, 14}) {
        fake.on("GET", "/api/v1/drafts/" + std::to_string(id), Reply::json(200, made(id).dump()));
        fake.on("PUT", "/api/v1/drafts/" + std::to_string(id),
                [id](const RecordedRequest &r) { return savedAnswer(r, id); });
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The list reply is registered again on each pass, so each case sees only its own rows.
        Json rows = Json::array({scrivo::testing::sampleDraftRow(11), rowOf(12)});
        if (c.twoAlike)
            rows.push_back(rowOf(14));
        fake.on("GET", "/api/v1/drafts", Reply::json(200, rows.dump()));
        Details fresh = held();
        fresh.id = -1;
        fresh.draftTitle = c.titleNow;
        SaveRequest::Known known;
        known.creates.sentAt = "2024-05-01T09:00:00.000Z";
        known.creates.listedBefore = c.listedBefore;
        // Titles are given only when the earlier list is; the digest of what the create sent is
        // known in both branches.
        if (c.listedBefore) {
            known.creates.titles = {"A new post"};
            known.creates.texts = {sentDigest(Details::fromJson(made(12)))};
        } else {
            known.creates.texts = {sentDigest(Details::fromJson(made(12)))};
        }
        auto save = request();
        const auto before = fake.requestCount();
        // The text has grown since the create, so adopting a post means a PUT with new content.
        const auto ended = run(save, fresh, "First words, and more", known);
        ASSERT_TRUE(ended);
        EXPECT_EQ(requestsSince(before), c.expected);
        // A written id of zero means the request ended with maybeTwiceMessage, set maybeTwice and
        // sent no write.
        if (c.written == 0) {
            ASSERT_TRUE(ended->error);
            EXPECT_EQ(messageOf(*ended->error), SaveRequest::maybeTwiceMessage);
            EXPECT_TRUE(save.maybeTwice());
            EXPECT_FALSE(save.writeSent());
            continue;
        }
        ASSERT_FALSE(ended->error) << messageOf(*ended->error);
        ASSERT_TRUE(ended->value);
        EXPECT_EQ(ended->value->id, c.written);
        EXPECT_FALSE(save.maybeTwice());
        // The adopted post takes the editor's current title, not the one the create sent.
        EXPECT_EQ(ended->value->draftTitle, c.titleNow);
    }
}

TEST_F(SaveRequestTest, ATextThatCannotBeConvertedSendsNothingAndSaysWhy)
{
    // The converter always returns an error.
    SaveRequest save(live,
                     [](const PublicationSession &, std::string_view) -> std::variant<std::string, Error> {
                         return Error{ScrivoError{"past what a post can hold"}};
                     },
                     EditorPageOptions::editorBackgroundScheduler());
    bool noted = false;
    const auto before = fake.requestCount();
    const auto ended = run(save, held(), "Too much", {{version()}, {}, {}},
                           {rx::mainScheduler(), [&](const std::string &, const auto &) { noted = true; }, nullptr});
    // Conversion fails before the digest is noted and before any request. The error passes through
    // unchanged, the digest stays empty, the note callback is not called and the fake sees no
    // request.
    ASSERT_TRUE(ended && ended->error);
    EXPECT_EQ(messageOf(*ended->error), "past what a post can hold");
    EXPECT_TRUE(save.conversionFailed());
    EXPECT_FALSE(save.writeSent());
    EXPECT_TRUE(save.digest().empty());
    EXPECT_FALSE(noted);
    EXPECT_EQ(fake.requestCount(), before);
}
