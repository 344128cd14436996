#pragma once

#include "support/StoreAndServiceFixture.h"

#include "support/AwaitSingle.h"
#include "support/DraftRoutes.h"

#include "Model/ManagedObjectContext.h"
#include "Reactive/VirtualScheduler.h"
#include "Shared/EditorPage/Draft/OpenDrafts.h"
#include "Shared/EditorPage/EditorPageStore.h"
#include "Uplinks/Conversion/MarkdownTransformer.h"
#include "Uplinks/Records/PlumewayAccountDetails.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace scrivo::test {

using scrivo::testing::Gate;
using scrivo::testing::RecordedRequest;
using scrivo::testing::Reply;
using Json = nlohmann::json;
using namespace std::chrono_literals;

inline const PublicationSession session{"tinyletter", "s%3AfakeSession.signature"};

// The document JSON the converter makes of `markdown`.
inline std::string documentOf(const std::string &markdown)
{
    return std::get<std::string>(MarkdownTransformer::markdownToJSON(session, markdown));
}

// The byline every save carries: the logged-in user of the account details.
inline Json bylines()
{
    return Json::array({PlumewayUser::fromJson(scrivo::testing::sampleAccountDetails()["user"]).toJson()});
}

// The fake's answer to a create, as its draft routes give it.
inline Reply createdAnswer(const RecordedRequest &request)
{
    auto draft = scrivo::testing::sampleDraftDetails(500);
    const auto sent = Json::parse(request.body);
    for (const char *key : {"draft_title", "draft_subtitle", "draft_body", "audience"})
        draft[key] = sent[key];
    return Reply::json(201, draft.dump());
}

// The fake's answer to a save of draft `id`: the draft with the sent members.
inline Reply savedAnswer(const RecordedRequest &request, std::int64_t id)
{
    auto draft = scrivo::testing::sampleDraftDetails(id);
    const auto sent = Json::parse(request.body);
    for (const auto &[key, value] : sent.items())
        if (draft.contains(key))
            draft[key] = value;
    return Reply::json(200, draft.dump());
}

// One post on the fake service that keeps what is saved to it, each save
// with a new time of last update, as the service does. Another program's
// save is one more save of it (changeElsewhere).
class ServicePost {
public:
    explicit ServicePost(std::int64_t id) : draft_(scrivo::testing::sampleDraftDetails(id)) {}

    void serveOn(scrivo::testing::FakeService &fake, std::int64_t id)
    {
        const std::string path = "/api/v1/drafts/" + std::to_string(id);
        fake.on("GET", path, [this](const RecordedRequest &) { return Reply::json(200, current().dump()); });
        fake.on("PUT", path, [this](const RecordedRequest &r) { return Reply::json(200, save(Json::parse(r.body)).dump()); });
    }
    // The drafts list shows this post as it is now (its title and time of
    // last update), among `others`.
    void listOn(scrivo::testing::FakeService &fake, std::vector<Json> others = {})
    {
        fake.on("GET", "/api/v1/drafts", [this, others](const RecordedRequest &) {
            Json rows = Json::array({row()});
            for (const auto &other : others)
                rows.push_back(other);
            return Reply::json(200, rows.dump());
        });
    }
    Json row() const
    {
        std::lock_guard lock(mutex_);
        auto row = scrivo::testing::sampleDraftRow(draft_["id"].get<std::int64_t>());
        row["draft_title"] = draft_["draft_title"];
        row["draft_updated_at"] = draft_["draft_updated_at"];
        return row;
    }
    Json save(const Json &sent)
    {
        std::lock_guard lock(mutex_);
        for (const auto &[key, value] : sent.items())
            if (draft_.contains(key))
                draft_[key] = value;
        ++saves_;
        draft_["draft_updated_at"] = "2024-05-01T09:" + std::string(saves_ < 10 ? "0" : "") + std::to_string(saves_) +
                                     ":00.000Z";
        return draft_;
    }
    void changeElsewhere(const std::string &markdown) { save(Json{{"draft_body", documentOf(markdown)}}); }
    Json current() const
    {
        std::lock_guard lock(mutex_);
        return draft_;
    }

private:
    mutable std::mutex mutex_;
    Json draft_;
    int saves_ = 0;
};

// Editor stores against the fake service with its draft routes and a stored
// account; the typing pause runs on a virtual clock.
class EditorStoreTest : public StoreAndServiceTest {
protected:
    void SetUp() override
    {
        StoreAndServiceTest::SetUp();
        scrivo::testing::addDraftRoutes(fake);
        storeAccount(loginAccount.sid);
    }

    // Editors closed by the test save what they held; that work ends here,
    // while its reports still have somewhere to go.
    void TearDown() override
    {
        EXPECT_TRUE(waitFor([] { return !OpenDrafts::anyUnsavedChanges(); }));
        // A draft kept open for its post's next editor (its saving stopped)
        // belongs to this test's account: its session ends with the test, as
        // at a log-out, so that no later test in the process takes it over.
        OpenDrafts::endSessionOfAll();
        StoreAndServiceTest::TearDown();
    }

    // Runs the event loop until `done` holds; the bound is generous because the
    // answers come over real sockets from a machine that may be busy.
    template <class F>
    bool waitFor(F done)
    {
        return QTest::qWaitFor(done, 60000);
    }

    std::shared_ptr<EditorPageStore> makeStore(EditorPageStore::Options options = EditorPageStore::Options())
    {
        options.pauseTimer = pause;
        auto store = EditorPageStore::create(context(), currentAccount->account(), collectErrors(), std::move(options));
        QObject::connect(store.get(), &EditorPageStore::savingDraftChanged,
                         [this](bool on) { events.push_back(on ? "saving on" : "saving off"); });
        QObject::connect(store.get(), &EditorPageStore::draftDetailsChanged,
                         [this] { events.push_back("details"); });
        return store;
    }

    void type(EditorPageStore &store, const QString &text) { store.markdownUpdates().onNext(text); }

    // The requests that touch drafts (the account-details reads left out),
    // without the read of the post's version that comes before each save
    // and the list read before a create (counted by the tests of those).
    std::vector<RecordedRequest> draftRequests() const { return withoutVersionChecks(fake.requests()); }

    static std::vector<RecordedRequest> withoutVersionChecks(const std::vector<RecordedRequest> &requests)
    {
        std::vector<RecordedRequest> found;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const auto &request = requests[i];
            if (!request.path.starts_with("/api/v1/drafts"))
                continue;
            if (request.method == "GET" && isVersionCheck(requests, i))
                continue;
            found.push_back(request);
        }
        return found;
    }

    // A read of a post followed, after the account details, by a save of it;
    // or, while that save is still on its way, a read of a post read before.
    // The drafts list counts too when a save follows it, directly or after
    // the post's own read, and so does the one read before a create (the
    // posts there before it).
    static bool isVersionCheck(const std::vector<RecordedRequest> &requests, std::size_t at)
    {
        const bool list = requests[at].path == "/api/v1/drafts";
        for (std::size_t i = at + 1; i < requests.size(); ++i) {
            if (requests[i].path == "/publish" || requests[i].path == scrivo::testing::probePath)
                continue;
            if (list && requests[i].method == "GET" && requests[i].path.starts_with("/api/v1/drafts/"))
                continue;
            if (list)
                return (requests[i].method == "PUT" && requests[i].path.starts_with("/api/v1/drafts/")) ||
                       (requests[i].method == "POST" && requests[i].path == "/api/v1/drafts");
            return requests[i].method == "PUT" && requests[i].path == requests[at].path;
        }
        if (list)
            return true;
        for (std::size_t i = 0; i < at; ++i)
            if (requests[i].method == "GET" && requests[i].path == requests[at].path)
                return true;
        return false;
    }

    bool waitForDraftRequests(std::size_t count)
    {
        return waitFor([&] { return draftRequests().size() >= count; });
    }

    bool waitUntilSaved(EditorPageStore &store)
    {
        return waitFor([&] { return !store.savingDraft() && !store.hasUnsavedChanges(); });
    }

    std::shared_ptr<EditorPageStore> loadedStore(std::int64_t id)
    {
        auto store = makeStore();
        store->loadDraft(id);
        EXPECT_TRUE(waitFor([&] { return store->draftDetails().id == id; }));
        return store;
    }

    // What the service got after a new post's create: the POST, then one PUT
    // to the created post (id 500). Gives the PUT's body.
    Json createThenOneSave()
    {
        const auto requests = draftRequests();
        EXPECT_EQ(requests.size(), 2u);
        if (requests.size() != 2)
            return Json::object();
        EXPECT_EQ(requests[0].method, "POST");
        EXPECT_EQ(requests[1].method, "PUT");
        EXPECT_EQ(requests[1].path, "/api/v1/drafts/500");
        return Json::parse(requests[1].body);
    }

    // A new post whose create is on its way and held at the service: `typed`
    // was typed and its pause ended. Opening the gate lets the answer go.
    struct HeldCreate {
        std::shared_ptr<Gate> gate;
        std::shared_ptr<EditorPageStore> store;
    };
    HeldCreate typeWhileTheCreateIsHeld(const QString &typed)
    {
        auto gate = std::make_shared<Gate>();
        fake.on("POST", "/api/v1/drafts", [gate](const RecordedRequest &r) { return createdAnswer(r).heldBy(gate); });
        auto store = makeStore();
        type(*store, typed);
        pause->advanceBy(std::chrono::seconds(3));
        EXPECT_TRUE(waitForDraftRequests(1));
        return {gate, store};
    }

    // After typeWhileTheCreateIsHeld: the service lists posts 11 and 13,
    // each of `madeIDs` (new, holding what the held create sent) and post 12,
    // which was there before the create and, with `lookAlike`, holds the
    // same title and text. The posts holding the text answer a save too.
    void listWhatTheHeldCreateMayHaveMade(const std::vector<std::int64_t> &madeIDs, bool lookAlike)
    {
        const auto sent = Json::parse(draftRequests().front().body);
        Json rows = Json::array({scrivo::testing::sampleDraftRow(11), scrivo::testing::sampleDraftRow(13)});
        std::vector<std::int64_t> holding = madeIDs;
        if (lookAlike)
            holding.push_back(12);
        else
            rows.push_back(scrivo::testing::sampleDraftRow(12));
        for (auto id : holding) {
            auto made = scrivo::testing::sampleDraftDetails(id);
            for (const char *key : {"draft_title", "draft_subtitle", "draft_body", "audience"})
                made[key] = sent[key];
            auto row = scrivo::testing::sampleDraftRow(id);
            row["draft_title"] = sent["draft_title"];
            rows.push_back(row);
            const std::string path = "/api/v1/drafts/" + std::to_string(id);
            fake.on("GET", path, Reply::json(200, made.dump()));
            fake.on("PUT", path, [id](const RecordedRequest &r) { return savedAnswer(r, id); });
        }
        fake.on("GET", "/api/v1/drafts", Reply::json(200, rows.dump()));
    }

    std::shared_ptr<rx::VirtualScheduler> pause = std::make_shared<rx::VirtualScheduler>();
    std::vector<std::string> events;
};


} // namespace scrivo::test
