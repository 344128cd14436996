/*
 * Exercises DraftsUplink's nine operations against a fake service whose draft routes the fixture
 * installs in SetUp. Each operation is wrapped by run into a Ran, which erases its value type so
 * one table of cases can hold all of them; awaitSingle gathers terminal events, error and value,
 * and checkValue runs the case's value checks afterwards. The tests compare the method, target,
 * headers and body the fake recorded, and check how failing statuses and transport and decoding
 * failures split between ScrivoError and the library's PlatformError. They also check that refused
 * sessions or unencodable records open no connection, that streams are cold, and which thread
 * decodes answers.
 */
#include "Uplinks/DraftsUplink.h"
#include "Uplinks/Records/Json.h"
#include "Uplinks/Transport/HttpTransport.h"

#include "support/AwaitSingle.h"
#include "support/DraftRoutes.h"
#include "support/FakeServiceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace scrivo;
using namespace scrivo::testing;
using Json = nlohmann::json;

namespace {

// The Host header is expected to be "tinyletter.plumeway.test", so the domain field becomes the
// subdomain under the fake service's host.
const PublicationSession session{"tinyletter", "s%3Aabc.DEF/+="};
// The Cookie header every operation must send: the sid appended to "plumeway.sid=" exactly as
// given, with its "%3A", "/", "+" and "=" left as they are.
const std::string cookie = "plumeway.sid=s%3Aabc.DEF/+=";

PlumewayUser byline()
{
    PlumewayUser user;
    user.id = 42;
    user.name = "Ada";
    return user;
}

// The title parameter lets tests put chosen bytes into draft_title (see ContentLengthCountsOctets
// and UnencodableRecordsFailInTheirGroupAndSendNothing).
DraftPUTData saveData(std::string title = "Title")
{
    return DraftPUTData{"everyone", {byline()}, std::nullopt, "most_recent_first", std::move(title), "Sub",
                        R"({"type":"doc","content":[]})", "everyone", std::nullopt, "Social"};
}

// UnencodableRecordsFailInTheirGroupAndSendNothing overwrites draftBody in the record returned
// here.
DraftPOSTData createData()
{
    return DraftPOSTData{"everyone", R"({"type":"doc","content":[]})", {byline()}, "New", "", "", std::nullopt,
                         "newsletter"};
}

// The outcome of an operation with its value type erased, so that one table
// can hold all nine.
struct Ran {
    // Only whether a value arrived is kept here; the value itself lives in the checkValue closure.
    Outcome<bool> outcome; // value: the operation delivered a value
    std::function<void()> checkValue;
};

// Waits for the single to end, copies its terminal-event count and error, and defers the value
// check so the caller can first assert that no error occurred.
template <class T>
Ran run(const rx::Single<T> &single, std::function<void(const T &)> check = {})
{
    auto result = awaitSingle(single);
    Ran ran;
    ran.outcome.terminalEvents = result.terminalEvents;
    ran.outcome.error = result.error;
    if (result.value)
        ran.outcome.value = true;
    // The check and the optional value are captured by copy, so checkValue stays callable after
    // run returns; it does nothing when no check was given or no value arrived.
    ran.checkValue = [check, value = result.value] {
        if (check && value)
            check(*value);
    };
    return ran;
}

using Operation = std::function<Ran()>;

struct NamedOperation {
    const char *name;
    Operation call;
};

// Every operation once, with inputs that the routes accept.
std::vector<NamedOperation> allOperations(const PublicationSession &s = session)
{
    // The session parameter lets SessionsThatWouldRedirectTheRequestSendNothing rebuild all nine
    // calls with refused sessions; each lambda holds its own copy of s. Draft id 12 is one the
    // routes answer.
    return {
        {"getDrafts", [s] { return run(DraftsUplink::getDrafts(s, {})); }},
        {"getDraftDetails", [s] { return run(DraftsUplink::getDraftDetails(s, 12)); }},
        {"saveDraft", [s] { return run(DraftsUplink::saveDraft(s, 12, saveData())); }},
        {"createDraft", [s] { return run(DraftsUplink::createDraft(s, createData())); }},
        {"deleteDraft", [s] { return run(DraftsUplink::deleteDraft(s, 12)); }},
        {"sendTestEmail", [s] { return run(DraftsUplink::sendTestEmail(s, 12, "me@example.com")); }},
        {"resetUUID", [s] { return run(DraftsUplink::resetUUID(s, 12)); }},
        {"publishDraft", [s] { return run(DraftsUplink::publishDraft(s, 12, {true, std::nullopt})); }},
        {"scheduleDraft", [s] { return run(DraftsUplink::scheduleDraft(s, 12, {false, "2024-06-01T08:00:00.000Z"})); }},
    };
}

// The header fields as sent, without the ones HTTP itself adds.
HttpHeaders sentHeaders(const RecordedRequest &request)
{
    // Host is dropped because the HTTP layer adds it; the name is matched with sameHeaderName, and
    // any Content-Length is left for the caller to judge.
    HttpHeaders headers;
    for (const auto &header : request.headers)
        if (!sameHeaderName(header.name, "Host"))
            headers.push_back(header);
    return headers;
}

// Used only as a failure message, listing every header, Host included, one per line.
std::string describe(const HttpHeaders &headers)
{
    std::string text;
    for (const auto &h : headers)
        text += h.name + ": " + h.value + "\n";
    return text;
}

class DraftsUplinkTest : public FakeServiceTest {
protected:
    void SetUp() override
    {
        FakeServiceTest::SetUp();
        addDraftRoutes(fake);
    }

    // EXPECT rather than ASSERT so the helper can return; with no request it returns an empty
    // RecordedRequest instead of indexing, and with several it returns the last.
    RecordedRequest onlyRequest()
    {
        const auto requests = fake.requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? RecordedRequest{} : requests.back();
    }
};

} // namespace

TEST_F(DraftsUplinkTest, EachOperationSendsItsRequestAndDeliversItsAnswer)
{
    // The expected Content-Length is the byte length of nlohmann's compact dump, so these cases
    // hold only while the operation's encoding has the same length.
    const auto bodyLength = [](const Json &body) { return std::to_string(body.dump().size()); };
    struct Case {
        const char *name;
        Operation call;
        std::string method;
        std::string target;
        HttpHeaders headers;
        std::optional<Json> body; // compared as JSON: member order is not fixed
    };
    const Json saveBody = saveData().toJson();
    const Json createBody = createData().toJson();
    const std::vector<Case> cases{
        {"getDrafts",
         [] {
             // With empty filters the query names filter=draft and starts with "&"; getDrafts also
             // sends Accept and Content-Type although it has no body.
             return run<std::vector<PlumewayDraft>>(DraftsUplink::getDrafts(session, {}), [](const auto &list) {
                 ASSERT_EQ(list.size(), 3u);
                 EXPECT_EQ(list[0].id, 11);
                 EXPECT_EQ(list[2].id, 13);
             });
         },
         "GET", "/api/v1/drafts?&filter=draft&offset=0&limit=40",
         {{"Cookie", cookie}, {"Accept", "application/json"}, {"Content-Type", "application/json"}}, std::nullopt},
        {"getDraftDetails",
         [] {
             return run<PlumewayDraftDetails>(DraftsUplink::getDraftDetails(session, 12), [](const auto &details) {
                 EXPECT_EQ(details.id, 12);
                 EXPECT_EQ(details.draftTitle, "Draft 12");
             });
         },
         "GET", "/api/v1/drafts/12", {{"Cookie", cookie}}, std::nullopt},
        {"saveDraft",
         [] {
             return run<PlumewayDraftDetails>(DraftsUplink::saveDraft(session, 12, saveData()),
                                              [](const auto &details) {
                                                  EXPECT_EQ(details.draftTitle, "Title");
                                                  EXPECT_EQ(details.socialTitle, "Social");
                                              });
         },
         "PUT", "/api/v1/drafts/12",
         {{"Cookie", cookie}, {"Content-Type", "application/json"}, {"Content-Length", bodyLength(saveBody)}},
         saveBody},
        {"createDraft",
         [] {
             return run<PlumewayDraftDetails>(DraftsUplink::createDraft(session, createData()),
                                              [](const auto &details) {
                                                  EXPECT_EQ(details.id, 500);
                                                  EXPECT_EQ(details.draftTitle, "New");
                                              });
         },
         "POST", "/api/v1/drafts",
         {{"Cookie", cookie}, {"Content-Type", "application/json"}, {"Content-Length", bodyLength(createBody)}},
         createBody},
        {"deleteDraft", [] { return run(DraftsUplink::deleteDraft(session, 9007199254740993)); }, "DELETE",
         "/api/v1/drafts/9007199254740993", {{"Cookie", cookie}}, std::nullopt},
        {"sendTestEmail",
         [] {
             return run<DraftsUplink::TestEmailResponse>(
                 DraftsUplink::sendTestEmail(session, 12, "me@example.com"),
                 [](const auto &answer) { EXPECT_EQ(answer.count, 1); });
         },
         "POST", "/api/v1/drafts/12/email", {{"Cookie", cookie}, {"Content-Type", "application/json"}},
         Json{{"email", "me@example.com"}}},
        {"resetUUID",
         [] {
             return run<DraftsUplink::ResetUUIDResponse>(DraftsUplink::resetUUID(session, 12), [](const auto &answer) {
                 EXPECT_EQ(answer.uuid, "new-uuid-12");
             });
         },
         "POST", "/api/v1/drafts/12/reset-uuid", {{"Cookie", cookie}, {"Content-Type", "application/json"}},
         std::nullopt},
        {"publishDraft",
         [] {
             return run<PlumewayDraftDetails>(DraftsUplink::publishDraft(session, 12, {true, std::nullopt}),
                                              [](const auto &details) { EXPECT_TRUE(details.isPublished); });
         },
         "POST", "/api/v1/drafts/12/publish", {{"Cookie", cookie}, {"Content-Type", "application/json"}},
         Json{{"send", true}, {"theBrowserLinks", nullptr}}},
        {"scheduleDraft",
         [] {
             return run<PlumewayDraftDetails>(
                 DraftsUplink::scheduleDraft(session, 12, {false, "2024-06-01T08:00:00.000Z"}),
                 [](const auto &details) { EXPECT_EQ(details.scheduledAt, "2024-06-01T08:00:00.000Z"); });
         },
         "POST", "/api/v1/drafts/12/schedule", {{"Cookie", cookie}, {"Content-Type", "application/json"}},
         Json{{"should_send_email", false}, {"post_date", "2024-06-01T08:00:00.000Z"}}},
    };
    // The fake keeps every request of this test, so the request of the current case is the one at
    // index seen.
    std::size_t seen = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto ran = c.call();
        // ASSERT stops the whole test at the first case that does not end exactly once, since
        // later indices would be off.
        ASSERT_EQ(ran.outcome.terminalEvents, 1);
        ASSERT_FALSE(ran.outcome.error) << messageOf(*ran.outcome.error);
        EXPECT_TRUE(ran.outcome.value);
        ran.checkValue();

        const auto requests = fake.requests();
        ASSERT_EQ(requests.size(), seen + 1);
        const auto &request = requests[seen++];
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.target(), c.target);
        EXPECT_EQ(request.header("Host"), "tinyletter.plumeway.test");
        // Where the operation leaves the length to the HTTP layer, that layer
        // adds it last (0 for a POST without a body).
        auto sent = sentHeaders(request);
        // When a case lists Content-Length itself, it is compared with the rest; otherwise a
        // trailing Content-Length added by the HTTP layer must equal the body's size and is
        // removed. For resetUUID the body is empty, so it must read "0".
        const bool ownLength = std::any_of(c.headers.begin(), c.headers.end(),
                                           [](const auto &h) { return h.name == "Content-Length"; });
        if (!ownLength && !sent.empty() && sameHeaderName(sent.back().name, "Content-Length")) {
            EXPECT_EQ(sent.back().value, std::to_string(request.body.size()));
            sent.pop_back();
        }
        // The recorded headers minus Host must equal the case's list as a sequence; on mismatch
        // all recorded headers are printed.
        EXPECT_EQ(sent, c.headers) << describe(request.headers);
        if (c.body)
            EXPECT_EQ(Json::parse(request.body), *c.body);
        else
            EXPECT_EQ(request.body, "");
    }
}

// Each filter type is sent once ascending and once descending; both requests must be identical, so
// the direction never reaches the wire, and Type::all sends no filter member.
TEST_F(DraftsUplinkTest, ListQueryFollowsTheTypeAndIgnoresTheDirection)
{
    using Type = DraftFilterView::DraftTypeFilter;
    using Direction = DraftFilters::Direction;
    struct Case {
        Type type;
        const char *query;
    };
    const std::vector<Case> cases{
        {Type::draft, "&filter=draft&offset=0&limit=40"},
        {Type::published, "&filter=published&offset=0&limit=40"},
        {Type::scheduled, "&filter=scheduled&offset=0&limit=40"},
        {Type::all, "&offset=0&limit=40"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        for (const auto direction : {Direction::asc, Direction::desc})
            ASSERT_TRUE(awaitSingle(DraftsUplink::getDrafts(session, {c.type, direction})).value);
        const auto requests = fake.requests();
        // The last two requests are the pair this iteration just made, ascending then descending.
        ASSERT_GE(requests.size(), 2u);
        const auto &asc = requests[requests.size() - 2];
        const auto &desc = requests.back();
        EXPECT_EQ(asc.path, "/api/v1/drafts");
        EXPECT_EQ(asc.query, c.query);
        EXPECT_EQ(asc.target(), desc.target());
        EXPECT_EQ(asc.headers, desc.headers);
        EXPECT_EQ(asc.body, desc.body);
    }
}

// getDraftDetails appears twice; its 300 case shows that a 3xx status counts as a rejection too.
TEST_F(DraftsUplinkTest, RejectedRequestsFailWithTheStatusAndTheOperationsText)
{
    // Every route answers with a failing status whose body would decode.
    const struct {
        const char *operation;
        int status;
        const char *message;
    } cases[] = {
        {"getDrafts", 500, "500 Could not load drafts"},
        {"getDraftDetails", 404, "404 Could not load draft details"},
        {"saveDraft", 500, "500 Could not save draft"},
        {"createDraft", 403, "403 Could not create draft"},
        {"deleteDraft", 409, "409 Could not delete draft"},
        {"sendTestEmail", 429, "429 Could not send test email"},
        {"resetUUID", 401, "401 Could not reset draft link"},
        {"publishDraft", 400, "400 Could not publish post"},
        {"scheduleDraft", 422, "422 Could not schedule post"},
        {"getDraftDetails", 300, "300 Could not load draft details"},
    };
    const auto operations = allOperations();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.operation);
        // The reply carries a body the operation could decode, so any failure comes from the
        // status alone.
        const auto rejected = [status = c.status](const RecordedRequest &request) {
            // A list for GET on the list path, a details record for every other method and path.
            const auto body = request.path == "/api/v1/drafts" && request.method == "GET"
                                  ? Json::array({sampleDraftRow(1)})
                                  : sampleDraftDetails(12);
            return Reply::json(status, body.dump());
        };
        // Installed for every method under the drafts prefix; the cases hold only if this handler
        // answers instead of the routes added in SetUp.
        fake.onPrefix("*", "/api/v1/drafts", rejected);
        const auto op = std::find_if(operations.begin(), operations.end(),
                                     [&c](const auto &o) { return std::string(o.name) == c.operation; });
        const auto ran = op->call();
        EXPECT_EQ(ran.outcome.terminalEvents, 1);
        EXPECT_FALSE(ran.outcome.value);
        ASSERT_TRUE(ran.outcome.error);
        ASSERT_TRUE(std::holds_alternative<ScrivoError>(*ran.outcome.error));
        // A rejected status yields a ScrivoError whose text is the status, a space, then the
        // operation's own phrase.
        EXPECT_EQ(messageOf(*ran.outcome.error), c.message);
    }
}

TEST_F(DraftsUplinkTest, TransportAndDecodingFailuresFallInTheirGroups)
{
    // true: the library's error reaches the subscriber as it is; false: it is
    // wrapped into a ScrivoError carrying the same description.
    struct Groups {
        bool transportUnchanged;
        std::optional<bool> decodingUnchanged; // none: the answer is not read
    };
    // List, details, save and create pass both kinds of library error through; delete wraps
    // transport errors and never reads the body; the other four wrap both kinds.
    const std::map<std::string, Groups> groups{
        {"getDrafts", {true, true}},      {"getDraftDetails", {true, true}}, {"saveDraft", {true, true}},
        {"createDraft", {true, true}},    {"deleteDraft", {false, {}}},      {"sendTestEmail", {false, false}},
        {"resetUUID", {false, false}},    {"publishDraft", {false, false}},  {"scheduleDraft", {false, false}},
    };
    const auto inGroup = [](const Ran &ran, bool unchanged) {
        ASSERT_EQ(ran.outcome.terminalEvents, 1);
        ASSERT_TRUE(ran.outcome.error);
        const auto &error = *ran.outcome.error;
        EXPECT_EQ(std::holds_alternative<PlatformError>(error), unchanged);
        const auto message = messageOf(error);
        EXPECT_FALSE(message.empty());
        // Unlike a rejected status, these failures carry no status number in front of their text.
        EXPECT_FALSE(message[0] >= '0' && message[0] <= '9') << message; // no status in front
    };

    for (const auto &op : allOperations()) {
        SCOPED_TRACE(op.name);
        const auto &group = groups.at(op.name);

        // A reset connection produces the transport failure.
        fake.onPrefix("*", "/api/v1/drafts", Reply::reset());
        inGroup(op.call(), group.transportUnchanged);

        // A success status with an answer of the wrong shape: a list where an
        // object is expected and the other way round.
        fake.onPrefix("*", "/api/v1/drafts", Reply::json(200, R"([{"id":"x"}])"));
        // Only deleteDraft has no decoding group; with the same wrong-shaped body it must still
        // succeed.
        if (!group.decodingUnchanged) {
            const auto ran = op.call();
            EXPECT_FALSE(ran.outcome.error); // delete does not read the body
            continue;
        }
        ::testing::internal::CaptureStdout();
        const auto ran = op.call();
        const auto printed = ::testing::internal::GetCapturedStdout();
        inGroup(ran, *group.decodingUnchanged);
        const bool printing = std::string(op.name) == "publishDraft" || std::string(op.name) == "scheduleDraft";
        EXPECT_EQ(!printed.empty(), printing) << printed;
        if (printing) {
            EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        }
    }
}

TEST_F(DraftsUplinkTest, UnencodableRecordsFailInTheirGroupAndSendNothing)
{
    // A byte string the operations must refuse to encode; a save, create, publish or schedule
    // record holding it fails with PlatformError, while sendTestEmail wraps the failure.
    const std::string notUtf8 = "caf\xE9";
    struct Case {
        const char *name;
        Operation call;
        bool unchanged;
    };
    const std::vector<Case> cases{
        {"saveDraft", [&] { return run(DraftsUplink::saveDraft(session, 12, saveData(notUtf8))); }, true},
        {"createDraft",
         [&] {
             auto data = createData();
             data.draftBody = notUtf8;
             return run(DraftsUplink::createDraft(session, data));
         },
         true},
        {"sendTestEmail", [&] { return run(DraftsUplink::sendTestEmail(session, 12, notUtf8)); }, false},
        {"publishDraft", [&] { return run(DraftsUplink::publishDraft(session, 12, {true, notUtf8})); }, true},
        {"scheduleDraft", [&] { return run(DraftsUplink::scheduleDraft(session, 12, {true, notUtf8})); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto ran = c.call();
        ASSERT_EQ(ran.outcome.terminalEvents, 1);
        ASSERT_TRUE(ran.outcome.error);
        EXPECT_EQ(std::holds_alternative<PlatformError>(*ran.outcome.error), c.unchanged);
    }
    // Checked once for all five cases: encoding fails before any connection is opened.
    EXPECT_EQ(fake.connectionCount(), 0u);
}

TEST_F(DraftsUplinkTest, ContentLengthCountsOctets)
{
    // The title's byte length differs from its character count, so the header must count bytes.
    const std::string title = "Caf\xC3\xA9 \xE2\x80\x94 na\xC3\xAFve \xF0\x9F\x93\x9D";
    ASSERT_TRUE(awaitSingle(DraftsUplink::saveDraft(session, 12, saveData(title))).value);
    const auto request = onlyRequest();
    EXPECT_EQ(request.header("Content-Length"), std::to_string(request.body.size()));
    // The body must be byte for byte what encodeJson produces from the record, not merely equal
    // JSON.
    EXPECT_EQ(request.body, json::encodeJson(saveData(title).toJson()));
    EXPECT_EQ(Json::parse(request.body)["draft_title"], title);
}

TEST_F(DraftsUplinkTest, TestEmailWithoutAddressSendsAnEmptyObject)
{
    // Replaces the test-email answer with an empty object, so the count is absent.
    fake.onPrefix("POST", "/api/v1/drafts/", Reply::json(200, "{}"));
    const auto result = awaitSingle(DraftsUplink::sendTestEmail(session, 12, std::nullopt));
    ASSERT_TRUE(result.value);
    EXPECT_EQ(result.value->count, std::nullopt);
    // With no address the body is an empty object, with no email member.
    EXPECT_EQ(onlyRequest().body, "{}");

    // A count of another type makes the answer undecodable.
    fake.onPrefix("POST", "/api/v1/drafts/", Reply::json(200, R"({"count":"1"})"));
    // count must be a number; the string "1" makes decoding fail.
    EXPECT_TRUE(awaitSingle(DraftsUplink::sendTestEmail(session, 12, std::nullopt)).error);
}

TEST_F(DraftsUplinkTest, SuccessStatusesAreTheTwoHundreds)
{
    struct Case {
        int status;
        bool succeeds;
    };
    // 200, 204 and 299 succeed on an empty body; 300 and 404 fail with the status in front of the
    // delete text.
    for (const auto c : {Case{200, true}, Case{204, true}, Case{299, true}, Case{300, false}, Case{404, false}}) {
        SCOPED_TRACE(c.status);
        fake.onPrefix("DELETE", "/api/v1/drafts/", Reply::empty(c.status));
        const auto result = awaitSingle(DraftsUplink::deleteDraft(session, 3));
        EXPECT_EQ(result.value.has_value(), c.succeeds);
        if (!c.succeeds) {
            ASSERT_TRUE(result.error);
            EXPECT_EQ(messageOf(*result.error), std::to_string(c.status) + " Could not delete draft");
        }
    }
}

TEST_F(DraftsUplinkTest, StreamsAreColdAndSendOneRequestPerSubscription)
{
    // Building the single sends nothing; each awaitSingle subscribes again and sends its own
    // request, so two waits give two requests.
    const auto single = DraftsUplink::getDraftDetails(session, 12);
    EXPECT_EQ(fake.requestCount(), 0u);
    EXPECT_TRUE(awaitSingle(single).value);
    EXPECT_TRUE(awaitSingle(single).value);
    EXPECT_EQ(fake.requestCount(), 2u);
}

TEST_F(DraftsUplinkTest, SessionsThatWouldRedirectTheRequestSendNothing)
{
    // Domains with a slash, a dot, nothing or a leading hyphen, and sids that are empty or hold ";
    // " or CR LF, are refused before any connection.
    const std::vector<PublicationSession> refused{
        {"evil.example/x", "sid"}, {"a.b", "sid"},     {"", "sid"},         {"-pub", "sid"},
        {"pub", ""},               {"pub", "a; b=c"}, {"pub", "a\r\nX: y"},
    };
    for (const auto &s : refused) {
        SCOPED_TRACE(s.domain + " / " + s.plumewaySid);
        for (const auto &op : allOperations(s)) {
            SCOPED_TRACE(op.name);
            const auto ran = op.call();
            EXPECT_EQ(ran.outcome.terminalEvents, 1);
            EXPECT_TRUE(ran.outcome.error);
        }
    }
    // Covers all 63 calls: seven sessions times nine operations.
    EXPECT_EQ(fake.connectionCount(), 0u);
}

TEST(DraftsUplink, BackgroundSchedulerIsOneSerialSchedulerForTheProcess)
{
    // Not a fixture test: no fake service is needed.
    const auto scheduler = DraftsUplink::backgroundScheduler();
    ASSERT_TRUE(scheduler);
    EXPECT_EQ(scheduler, DraftsUplink::backgroundScheduler());

    std::mutex mutex;
    std::vector<int> order;
    std::promise<void> done;
    // Fifty tasks must run in submission order on one shared scheduler; any parallel or reordering
    // execution would break the recorded order.
    for (int i = 0; i < 50; ++i)
        scheduler->schedule([&, i] {
            std::lock_guard lock(mutex);
            order.push_back(i);
            // The last task completes the promise; because tasks run serially, all earlier ones
            // have already run by then.
            if (i == 49)
                done.set_value();
        });
    // A ten-second bound turns a stalled scheduler into a failure instead of a hang.
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Reading order under the lock pairs with the tasks' writes on the scheduler thread.
    std::lock_guard lock(mutex);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
}

TEST_F(DraftsUplinkTest, AnswersWithTheWholeDocumentAreDecodedOffTheTransportsThread)
{
    // Where the value arrives is where it was decoded.
    const auto onTransportThread = [](const auto &single) {
        // Stays -1 if map never ran, 1 if the value was delivered on the transport's thread, 0
        // otherwise.
        std::atomic<int> onTransport{-1};
        auto ended = awaitSingle(single.map([&](auto value) {
            onTransport = HttpTransport::isTransportThread() ? 1 : 0;
            return value;
        }));
        EXPECT_TRUE(ended.value);
        return onTransport.load();
    };
    // Only the three operations whose answers hold a whole draft are checked here.
    EXPECT_EQ(onTransportThread(DraftsUplink::getDraftDetails(session, 12)), 0) << "getDraftDetails";
    EXPECT_EQ(onTransportThread(DraftsUplink::saveDraft(session, 12, saveData())), 0) << "saveDraft";
    EXPECT_EQ(onTransportThread(DraftsUplink::createDraft(session, createData())), 0) << "createDraft";
}
