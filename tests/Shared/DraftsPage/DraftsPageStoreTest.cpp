/*
 * Tests DraftsPageStore against the DraftsTest fixture's fake service. It covers the load at
 * creation, the query each filter sends, behaviour without an account or with a locked keyring,
 * FirstShow holding the first request, failures, and deletes that drop rows at once and keep them
 * out of later answers. Most tests pass a VirtualScheduler as the main scheduler, so answers apply
 * only when runDue is called. holdList gates hold list answers, letting the test choose the order
 * in which overlapping loads, quiet reloads and deletes land. loadingChanged is logged into
 * events, so the spinner's on/off sequence can be compared exactly.
 */
#include "support/DraftsFixture.h"

#include "Model/ManagedObjectContext.h"
#include "Reactive/VirtualScheduler.h"
#include "Shared/DraftsPage/DraftsPageStore.h"
#include "Shared/State/FirstShow.h"
#include "support/KeyringEntries.h"
#include "support/KeyringPrompter.h"
#include "support/OwnKeyring.h"

#include <QCoreApplication>

#include <algorithm>

using namespace scrivo;
using namespace scrivo::test;
using scrivo::testing::Reply;

namespace {

using Type = DraftFilterView::DraftTypeFilter;
using Direction = DraftFilters::Direction;

// The fixture's three drafts 11, 12 and 13 come back from this as 13, 12, 11.
constexpr DraftFilters draftsNewestFirst{Type::draft, Direction::desc};

class DraftsPageStoreTest : public DraftsTest {
protected:
    // Tests that pass a VirtualScheduler must run its due work themselves. With none, they wait on
    // loading() instead.
    std::shared_ptr<DraftsPageStore> makeStore(DraftFilters filters = draftsNewestFirst,
                                               rx::SchedulerPtr main = nullptr)
    {
        auto made = DraftsPageStore::create(*currentAccount, collectErrors(), filters, std::move(main));
        QObject::connect(made.get(), &DraftsPageStore::loadingChanged,
                         [this](bool on) { events.push_back(on ? "loading on" : "loading off"); });
        return made;
    }

    bool waitUntilLoaded(const DraftsPageStore &store)
    {
        return waitFor([&] { return !store.loading(); });
    }

    // Lets a held list answer go and applies it on the test's main scheduler.
    void deliverHeld(scrivo::testing::Gate &gate, rx::VirtualScheduler &main)
    {
        gate.open();
        // Waiting for exactly one pending task makes sure the released answer, and nothing else,
        // is queued before it is run.
        ASSERT_TRUE(waitFor([&] { return main.pendingCount() == 1; }));
        main.runDue();
    }

    std::vector<std::string> events;
};

} // namespace

TEST_F(DraftsPageStoreTest, LoadsAtCreationAndSortsWhatArrives)
{
    auto store = makeStore();
    EXPECT_TRUE(store->loading());
    ASSERT_TRUE(waitUntilLoaded(*store));

    EXPECT_EQ(idsOf(store->drafts()), (std::vector<std::int64_t>{13, 12, 11}));
    // The query carries the filter, then offset 0 and page size 40. The request is also checked
    // for the session cookie from the fixture's login.
    EXPECT_EQ(listQueries(), (std::vector<std::string>{"&filter=draft&offset=0&limit=40"}));
    const auto request = fake.requests().front();
    EXPECT_EQ(request.header("Host"), "tinyletter.plumeway.test");
    EXPECT_EQ(request.header("Cookie"), "plumeway.sid=" + loginAccount.sid);
    // "loading on" came inside create(), before anyone could listen.
    EXPECT_EQ(events, (std::vector<std::string>{"loading off"}));
    EXPECT_TRUE(errors.empty());
}

// Each case reuses one store, so every loadDrafts sends a new request and the full query list
// grows by one per case. "all" sends no filter parameter, and no rows are expected for it.
TEST_F(DraftsPageStoreTest, EachFilterAsksForItsTypeAndSortsByItsDirection)
{
    struct Case {
        DraftFilters filters;
        const char *query;
        std::vector<std::int64_t> ids;
    };
    const Case cases[] = {
        {{Type::draft, Direction::asc}, "&filter=draft&offset=0&limit=40", {11, 12, 13}},
        {{Type::scheduled, Direction::desc}, "&filter=scheduled&offset=0&limit=40", {21}},
        {{Type::published, Direction::desc}, "&filter=published&offset=0&limit=40", {32, 31}},
        {{Type::published, Direction::asc}, "&filter=published&offset=0&limit=40", {31, 32}},
        {{Type::all, Direction::desc}, "&offset=0&limit=40", {}},
    };
    auto store = makeStore();
    ASSERT_TRUE(waitUntilLoaded(*store));
    std::vector<std::string> expectedQueries{"&filter=draft&offset=0&limit=40"};
    for (const Case &test : cases) {
        SCOPED_TRACE(test.query);
        store->loadDrafts(test.filters);
        EXPECT_TRUE(store->loading());
        ASSERT_TRUE(waitUntilLoaded(*store));
        EXPECT_EQ(idsOf(store->drafts()), test.ids);
        expectedQueries.push_back(test.query);
    }
    EXPECT_EQ(listQueries(), expectedQueries);
}

TEST_F(DraftsPageStoreTest, WithoutAnAccountNothingIsSentAndDeleteOnlyDropsTheRow)
{
    auto store = makeStore();
    ASSERT_TRUE(waitUntilLoaded(*store));
    // save() returns an error only on failure, so an empty optional means the account is gone from
    // the store.
    context().deleteObject(account);
    ASSERT_FALSE(context().save().has_value());
    const auto before = programRequestCount();

    store->loadDrafts({Type::published, Direction::desc});
    // Without an account, loadDrafts does not turn loading on, while deleteDraft still removes row
    // 12 locally.
    EXPECT_FALSE(store->loading());
    store->deleteDraft(12);
    EXPECT_EQ(idsOf(store->drafts()), (std::vector<std::int64_t>{13, 11}));
    // Nothing queued either: a fresh store without an account stays idle.
    auto idle = makeStore();
    EXPECT_FALSE(idle->loading());
    EXPECT_TRUE(idle->drafts().empty());
    // Waits for any request already on its way, so a stray one would show up in the count below.
    ASSERT_TRUE(requestsStartedSoFarArrived());
    EXPECT_EQ(programRequestCount(), before);
    EXPECT_TRUE(errors.empty());
}

TEST_F(DraftsPageStoreTest, AFailedLoadKeepsTheRowsAndReportsTheBareMessage)
{
    auto store = makeStore();
    ASSERT_TRUE(waitUntilLoaded(*store));
    // Every list request from here on gets a 500. The scheduled filter's rows are never applied,
    // and the drafts stay.
    fake.on("GET", "/api/v1/drafts", Reply::json(500, "[]"));

    ::testing::internal::CaptureStdout();
    store->loadDrafts({Type::scheduled, Direction::desc});
    ASSERT_TRUE(waitUntilLoaded(*store));
    const std::string printed = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(idsOf(store->drafts()), (std::vector<std::int64_t>{13, 12, 11}));
    // The error handler gets the status and message alone; the longer "promise rejected" line only
    // goes to stdout.
    EXPECT_EQ(errors, (std::vector<std::string>{"500 Could not load drafts"}));
    EXPECT_NE(printed.find("500 Could not load drafts drafts promise rejected\n"), std::string::npos) << printed;
    EXPECT_EQ(events, (std::vector<std::string>{"loading off", "loading on", "loading off"}));
}

TEST_F(DraftsPageStoreTest, AKeyringLockedAtStartSaysSoAndTheListLoadsOnceItIsUnlocked)
{
    if (scrivo::testing::rerunInOwnKeyring())
        return;
    // The program starts with the keyring locked and its unlock prompt is
    // dismissed: the stored account is still the one logged in.
    scrivo::testing::KeyringPrompter prompter;
    ASSERT_TRUE(prompter.registered());
    ASSERT_TRUE(scrivo::testing::lockDefaultCollection());
    // The account object is rebuilt on the reopened container's context. That is why it is dropped
    // before the container and created after it.
    settings.reset();
    currentAccount.reset();
    container.reset();
    container = openStore();
    ASSERT_TRUE(container);
    currentAccount = std::make_unique<CurrentAccount>(context());

    auto store = makeStore();
    ASSERT_TRUE(waitUntilLoaded(*store));
    EXPECT_TRUE(listQueries().empty()) << "nothing is sent without the session";
    ASSERT_EQ(errors.size(), 1u);
    // The locked keyring is reported once and nothing is sent. After unlocking, a new load uses
    // the stored session, and no second error appears.
    EXPECT_EQ(errors.front(), "The session could not be read from the keyring: The keyring is locked.");

    ASSERT_TRUE(scrivo::testing::unlockDefaultCollection(QStringLiteral("scrivo-test")));
    store->loadDrafts(draftsNewestFirst);
    ASSERT_TRUE(waitUntilLoaded(*store));
    EXPECT_EQ(idsOf(store->drafts()), (std::vector<std::int64_t>{13, 12, 11}));
    ASSERT_FALSE(fake.requests().empty());
    EXPECT_EQ(fake.requests().back().header("Cookie"), "plumeway.sid=" + loginAccount.sid);
    EXPECT_EQ(errors.size(), 1u);
}

// At the program's start the list's request (its session from the keyring,
// libcurl) waits until the first window is up; the page shows it loading.
TEST_F(DraftsPageStoreTest, WhileTheFirstWindowIsOnItsWayTheLoadWaitsShowingItsSpinner)
{
    // An hour-long hold means only release() lets the request go within the test.
    FirstShow::hold(std::chrono::hours(1));
    auto store = makeStore();
    // Both the creation's load and this one wait behind the hold. The expected single published
    // query shows that only the latest filters are sent.
    store->loadDrafts({Type::published, Direction::desc});
    EXPECT_TRUE(store->loading());
    QCoreApplication::processEvents();
    EXPECT_TRUE(fake.requests().empty()) << "nothing is sent before the window is up";

    FirstShow::release();
    ASSERT_TRUE(waitUntilLoaded(*store));
    EXPECT_EQ(listQueries(), (std::vector<std::string>{"&filter=published&offset=0&limit=40"}))
        << "one request, for the latest filters";
    EXPECT_EQ(idsOf(store->drafts()), (std::vector<std::int64_t>{32, 31}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(DraftsPageStoreTest, AnEmptyListIsNotAnError)
{
    setRows("filter=draft", {});
    auto store = makeStore();
    ASSERT_TRUE(waitUntilLoaded(*store));
    EXPECT_TRUE(store->drafts().empty());
    EXPECT_TRUE(errors.empty());
}

// Results travel through a main scheduler that the test drives, and each
// answer waits for its gate, so the order in which two overlapping loads end
// is the test's choice.
TEST_F(DraftsPageStoreTest, OnlyTheLatestLoadAppliesAndTheSpinnerWaitsForIt)
{
    struct Case {
        const char *name;
        bool olderEndsFirst;
        int olderStatus;
    };
    const Case cases[] = {
        {"older rows arrive first", true, 200},
        {"older rows arrive last", false, 200},
        {"older failure arrives first", true, 500},
        {"older failure arrives last", false, 500},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        auto main = std::make_shared<rx::VirtualScheduler>();
        // The creation's draft load is the older one and the published load is the newer. Each has
        // its own gate, and the older can also be set to fail.
        auto older = holdList("filter=draft");
        auto newer = holdList("filter=published");
        setStatus("filter=draft", test.olderStatus);
        errors.clear();
        events.clear();
        auto store = makeStore(draftsNewestFirst, main);
        store->loadDrafts({Type::published, Direction::desc});

        auto deliver = [&](scrivo::testing::Gate &gate) { deliverHeld(gate, *main); };
        if (test.olderEndsFirst) {
            deliver(*older);
            // After the older answer is applied, loading stays on and no rows appear, because it
            // is not the latest load.
            EXPECT_TRUE(store->loading());
            EXPECT_TRUE(store->drafts().empty());
            deliver(*newer);
        } else {
            deliver(*newer);
            deliver(*older);
        }
        EXPECT_FALSE(store->loading());
        EXPECT_EQ(idsOf(store->drafts()), (std::vector<std::int64_t>{32, 31}));
        // An older failure is not reported either: only the latest load's outcome counts.
        EXPECT_TRUE(errors.empty());
        // On from create() until the latest load ended, never off in between.
        EXPECT_EQ(events, (std::vector<std::string>{"loading off"}));
    }
}

TEST_F(DraftsPageStoreTest, DeleteDropsEveryRowWithTheIdAndAsksTheService)
{
    // Id 12 appears twice. Newest first by update, this gives 13 (Apr 4), 12 (Apr 3), 11 (Apr 2),
    // 12 (Apr 1).
    setRows("filter=draft", {row(11, "2024-04-02T10:00:00.000Z"), row(12, "2024-04-03T10:00:00.000Z"),
                             row(12, "2024-04-01T10:00:00.000Z"), row(13, "2024-04-04T10:00:00.000Z")});
    auto main = std::make_shared<rx::VirtualScheduler>();
    auto store = makeStore(draftsNewestFirst, main);
    ASSERT_TRUE(waitFor([&] { return main->pendingCount() == 1; }));
    main->runDue();
    ASSERT_EQ(idsOf(store->drafts()), (std::vector<std::int64_t>{13, 12, 11, 12}));

    store->deleteDraft(12);
    // Both rows with id 12 go at once, before any answer, and no load is started.
    EXPECT_EQ(idsOf(store->drafts()), (std::vector<std::int64_t>{13, 11}));
    EXPECT_FALSE(store->loading());
    // An id no row has is still sent: the list may be older than the service.
    store->deleteDraft(99);
    EXPECT_EQ(idsOf(store->drafts()), (std::vector<std::int64_t>{13, 11}));
    // Two pending tasks are the two delete answers, each of which prints one line when run.
    ASSERT_TRUE(waitFor([&] { return main->pendingCount() == 2; }));
    ::testing::internal::CaptureStdout();
    main->runDue();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "delete success ()\ndelete success ()\n");

    auto paths = deletedPaths();
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/api/v1/drafts/12", "/api/v1/drafts/99"}));
    EXPECT_EQ(listQueries().size(), 1u) << "a delete does not reload";
    EXPECT_EQ(idsOf(store->drafts()), (std::vector<std::int64_t>{13, 11}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(DraftsPageStoreTest, AFailedDeleteIsReportedAndTheRowStaysGone)
{
    auto store = makeStore();
    ASSERT_TRUE(waitUntilLoaded(*store));
    // Delete requests now get a 404. The error text joins a fixed prefix with the status and
    // message.
    fake.onPrefix("DELETE", "/api/v1/drafts/", Reply::json(404, R"({"error":"Not found"})"));
    store->deleteDraft(12);
    ASSERT_TRUE(waitFor([&] { return !errors.empty(); }));
    EXPECT_EQ(errors, (std::vector<std::string>{"Could not delete draft. 404 Could not delete draft"}));
    EXPECT_EQ(idsOf(store->drafts()), (std::vector<std::int64_t>{13, 11}));
    EXPECT_EQ(listQueries().size(), 1u);
}

TEST_F(DraftsPageStoreTest, ALoadThatWasRunningDoesNotBringADeletedRowBack)
{
    struct Case {
        const char *name;
        bool quiet;
        std::vector<std::int64_t> ids;
    };
    const Case cases[] = {
        {"shown load, oldest first", false, {11, 13}},
        {"quiet reload", true, {13, 11}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        auto main = std::make_shared<rx::VirtualScheduler>();
        auto store = makeStore(draftsNewestFirst, main);
        ASSERT_TRUE(waitFor([&] { return main->pendingCount() == 1; }));
        main->runDue();
        const auto before = fake.requestCount();
        // Held after the creation's load has been applied, so only the new list answer waits.
        auto held = holdList("filter=draft");
        if (test.quiet)
            store->reloadDrafts();
        else
            store->loadDrafts({Type::draft, Direction::asc});
        // Waiting until the list request reached the fake means its answer was formed before the
        // delete, and may still contain 12.
        ASSERT_TRUE(fake.waitForRequests(before + 1, std::chrono::seconds(60)));
        store->deleteDraft(12);
        held->open();
        // The list's answer and the delete's.
        ASSERT_TRUE(waitFor([&] { return main->pendingCount() == 2; }));
        main->runDue();
        EXPECT_FALSE(store->loading());
        // The shown load sorts ascending (11, 13); the quiet reload keeps the current descending
        // filter (13, 11). In both cases 12 stays out.
        EXPECT_EQ(idsOf(store->drafts()), test.ids);

        // Once deleted, no later answer lists it (this one still does, as a
        // list answered before the delete landed would).
        store->loadDrafts({Type::draft, Direction::desc});
        ASSERT_TRUE(waitFor([&] { return main->pendingCount() == 1; }));
        main->runDue();
        EXPECT_EQ(idsOf(store->drafts()), (std::vector<std::int64_t>{13, 11}));
    }
}

TEST_F(DraftsPageStoreTest, ALoadStartedAfterTheDeleteAndAnsweredBeforeItDoesNotListThePost)
{
    // The delete is held; a tab change, a sort or a quiet reload is answered
    // first. Only once the delete has failed may the post be listed again.
    for (bool deleted : {true, false}) {
        SCOPED_TRACE(deleted ? "delete succeeds" : "delete fails");
        auto main = std::make_shared<rx::VirtualScheduler>();
        auto store = makeStore(draftsNewestFirst, main);
        ASSERT_TRUE(waitFor([&] { return main->pendingCount() == 1; }));
        main->runDue();
        auto gate = std::make_shared<scrivo::testing::Gate>();
        // The delete's answer waits behind a gate. It succeeds with 204 or fails with 500,
        // depending on the case.
        fake.onPrefix("DELETE", "/api/v1/drafts/",
                      (deleted ? Reply::empty(204) : Reply::json(500, "{}")).heldBy(gate));
        store->deleteDraft(12);
        store->loadDrafts({Type::draft, Direction::asc});
        ASSERT_TRUE(waitFor([&] { return main->pendingCount() == 1; }));
        main->runDue();
        // Both the ascending load and the quiet reload are answered while the delete is held, and
        // neither lists 12.
        EXPECT_EQ(idsOf(store->drafts()), (std::vector<std::int64_t>{11, 13}));
        store->reloadDrafts();
        ASSERT_TRUE(waitFor([&] { return main->pendingCount() == 1; }));
        main->runDue();
        EXPECT_EQ(idsOf(store->drafts()), (std::vector<std::int64_t>{11, 13}));

        gate->open();
        // The single pending task is the delete's answer. The reload after it shows 12 only if the
        // delete failed.
        ASSERT_TRUE(waitFor([&] { return main->pendingCount() == 1; }));
        main->runDue();
        store->reloadDrafts();
        ASSERT_TRUE(waitFor([&] { return main->pendingCount() == 1; }));
        main->runDue();
        const std::vector<std::int64_t> listed = deleted ? std::vector<std::int64_t>{11, 13}
                                                         : std::vector<std::int64_t>{11, 12, 13};
        EXPECT_EQ(idsOf(store->drafts()), listed);
        // Restores the fixture's routes, so the next iteration's deletes are not held behind a
        // used gate.
        scrivo::testing::addDraftRoutes(fake);
    }
}

TEST_F(DraftsPageStoreTest, AQuietReloadAsksForTheLatestFilterAndKeepsTheRowsUntilItEnds)
{
    auto main = std::make_shared<rx::VirtualScheduler>();
    auto store = makeStore(draftsNewestFirst, main);
    store->loadDrafts({Type::published, Direction::asc});
    // The creation's load and the published load both answered; only the latest applies, giving
    // 31, 32 ascending.
    ASSERT_TRUE(waitFor([&] { return main->pendingCount() == 2; }));
    main->runDue();
    ASSERT_EQ(idsOf(store->drafts()), (std::vector<std::int64_t>{31, 32}));
    events.clear();

    setRows("filter=published", {row(31, "2024-04-06T10:00:00.000Z"), row(32, "2024-04-07T10:00:00.000Z"),
                                 row(33, "2024-04-08T10:00:00.000Z")});
    int changes = 0;
    QObject::connect(store.get(), &DraftsPageStore::draftsChanged, [&] { ++changes; });
    // A quiet reload leaves loading off and the rows in place. draftsChanged fires once, when the
    // new rows are applied, and the published ascending filter is reused.
    store->reloadDrafts();
    EXPECT_FALSE(store->loading());
    ASSERT_TRUE(waitFor([&] { return main->pendingCount() == 1; }));
    EXPECT_EQ(changes, 0) << "the rows stay until the new ones arrive";
    main->runDue();
    EXPECT_EQ(idsOf(store->drafts()), (std::vector<std::int64_t>{31, 32, 33}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(listQueries().back(), "&filter=published&offset=0&limit=40");
    EXPECT_TRUE(events.empty()) << "no progress for a quiet reload";
    EXPECT_TRUE(errors.empty());

    // Without an account there is nothing to reload from.
    context().deleteObject(account);
    ASSERT_FALSE(context().save().has_value());
    const auto before = programRequestCount();
    store->reloadDrafts();
    ASSERT_TRUE(requestsStartedSoFarArrived());
    EXPECT_EQ(programRequestCount(), before);
    EXPECT_EQ(main->pendingCount(), 0u);
}

// A quiet reload and a shown load overlap: whichever started last decides the
// rows, and the progress that a shown load put up stays until the last ends.
TEST_F(DraftsPageStoreTest, AQuietReloadTakesItsTurnAmongOverlappingLoads)
{
    struct Case {
        const char *name;
        bool quietFirst;
        bool olderEndsFirst;
        std::vector<std::int64_t> ids;
    };
    const Case cases[] = {
        {"quiet, then shown; quiet ends first", true, true, {32, 31}},
        {"quiet, then shown; shown ends first", true, false, {32, 31}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        setRows("filter=published", {row(31, "2024-04-06T10:00:00.000Z"), row(32, "2024-04-07T10:00:00.000Z")});
        auto main = std::make_shared<rx::VirtualScheduler>();
        auto store = makeStore(draftsNewestFirst, main);
        ASSERT_TRUE(waitFor([&] { return main->pendingCount() == 1; }));
        main->runDue();
        events.clear();
        std::size_t sent = fake.requestCount();
        // Holds the answer for the given filter, starts the load, then waits until the request
        // reaches the fake, so the sending order is fixed.
        auto send = [&](const char *filter, auto start) {
            auto gate = holdList(filter);
            start();
            EXPECT_TRUE(fake.waitForRequests(++sent, std::chrono::seconds(60)));
            return gate;
        };
        auto quiet = [&] { store->reloadDrafts(); };
        auto shown = [&] { store->loadDrafts({Type::published, Direction::desc}); };
        std::shared_ptr<scrivo::testing::Gate> older, newer;
        if (test.quietFirst) {
            // The quiet reload still asks for the current draft filter, and the shown load after
            // it asks for published.
            older = send("filter=draft", quiet);
            newer = send("filter=published", shown);
        } else {
            older = send("filter=published", shown);
            // The service has a new post by the time the reload asks.
            setRows("filter=published", {row(31, "2024-04-06T10:00:00.000Z"), row(32, "2024-04-07T10:00:00.000Z"),
                                         row(33, "2024-04-08T10:00:00.000Z")});
            newer = send("filter=published", quiet);
        }
        EXPECT_TRUE(store->loading());

        auto deliver = [&](scrivo::testing::Gate &gate) { deliverHeld(gate, *main); };
        if (test.olderEndsFirst) {
            deliver(*older);
            EXPECT_TRUE(store->loading());
            // The quiet reload's answer is applied first, yet the rows stay those of the
            // creation's load and the spinner stays on, because a newer load is still running.
            EXPECT_EQ(idsOf(store->drafts()), (std::vector<std::int64_t>{13, 12, 11}));
            deliver(*newer);
        } else {
            deliver(*newer);
            deliver(*older);
        }
        EXPECT_FALSE(store->loading());
        EXPECT_EQ(idsOf(store->drafts()), test.ids);
        // The shown load turned loading on once, and it went off only after both answers: one
        // pair, with no flicker.
        EXPECT_EQ(events, (std::vector<std::string>{"loading on", "loading off"}));
        EXPECT_TRUE(errors.empty());
    }
}

TEST_F(DraftsPageStoreTest, AFailedQuietReloadLeavesTheRowsAndInterruptsNobody)
{
    auto main = std::make_shared<rx::VirtualScheduler>();
    auto store = makeStore(draftsNewestFirst, main);
    ASSERT_TRUE(waitFor([&] { return main->pendingCount() == 1; }));
    main->runDue();
    events.clear();
    // All list requests fail from here on, including the quiet reload's.
    fake.on("GET", "/api/v1/drafts", Reply::json(500, "[]"));

    store->reloadDrafts();
    ASSERT_TRUE(waitFor([&] { return main->pendingCount() == 1; }));
    ::testing::internal::CaptureStdout();
    main->runDue();
    const std::string printed = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(idsOf(store->drafts()), (std::vector<std::int64_t>{13, 12, 11}));
    // A failed quiet reload reaches stdout only. It reports no error, changes no rows and toggles
    // no spinner.
    EXPECT_TRUE(errors.empty());
    EXPECT_NE(printed.find("500 Could not load drafts drafts promise rejected\n"), std::string::npos) << printed;
    EXPECT_TRUE(events.empty());
}
