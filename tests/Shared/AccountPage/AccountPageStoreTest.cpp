/*
 * Tests the account page store against the fake service and a real account store: password and
 * link logins, the request for a login link, loading details, and logging out. Each failure is
 * checked for its message prefix and for the flags it clears. The fixture creates the store with
 * an error collector and turns every change of the loading and link-sending flags into strings in
 * events. That lets tests compare the exact order of the flag changes. A typical test starts an
 * operation, polls with waitFor until a flag drops or an error arrives, and then checks errors,
 * the stored accounts and, where persistence matters, a freshly reopened store.
 */
#include "support/StoreAndServiceFixture.h"

#include "Model/ManagedObjectContext.h"
#include "Reactive/MainScheduler.h"
#include "Shared/AccountPage/AccountPageStore.h"
#include "Uplinks/DraftsUplink.h"
#include "Uplinks/Records/LoginResponseData.h"

#include <nlohmann/json.hpp>

using namespace scrivo;
using namespace scrivo::test;
using scrivo::testing::loginLink;
using scrivo::testing::Reply;

namespace {

// The store is held by shared_ptr so tests can drop it and watch its lifetime through a weak_ptr.
class AccountPageStoreTest : public StoreAndServiceTest {
protected:
    void SetUp() override
    {
        StoreAndServiceTest::SetUp();
        store = AccountPageStore::create(context(), collectErrors());
        // Each change becomes an entry such as "loading on" or "sending off", in the order the
        // store emits them.
        QObject::connect(store.get(), &AccountPageStore::loadingChanged,
                         [this](bool on) { events.push_back(std::string("loading ") + (on ? "on" : "off")); });
        QObject::connect(store.get(), &AccountPageStore::sendingGetLoginEmailRequestChanged,
                         [this](bool on) { events.push_back(std::string("sending ") + (on ? "on" : "off")); });
    }

    std::shared_ptr<AccountPageStore> store;
    std::vector<std::string> events;
};

} // namespace

TEST_F(AccountPageStoreTest, PasswordLoginStoresOneAccountBeforeClearingLoading)
{
    // Connected after the fixture's slot, so it runs second and events.back() is the entry just
    // pushed; " (stored)" is added only if a fetched account already has isInserted() false when
    // the flag moves.
    QObject::connect(store.get(), &AccountPageStore::loadingChanged, [this](bool on) {
        // Whether the account was already written when the flag moved.
        auto first = Account::fetchFirst(context());
        if (first && !first->isInserted())
            events.back() += " (stored)";
    });
    store->login(loginAccount.email, loginAccount.password);
    // Loading turns on synchronously inside login, before any answer arrives.
    EXPECT_TRUE(store->loading());
    ASSERT_TRUE(waitFor([&] { return !store->loading(); }));

    // "loading off (stored)" shows that the account was written before loading was cleared, not
    // after.
    EXPECT_EQ(events, (std::vector<std::string>{"loading on", "loading off (stored)"}));
    EXPECT_TRUE(errors.empty());
    auto accounts = context().fetchAccounts().objects;
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0]->plumewaySid(), loginAccount.sid);
    EXPECT_EQ(accounts[0]->domain(), "tinyletter");
    EXPECT_EQ(accounts[0]->authorID(), 42);
    EXPECT_EQ(accounts[0]->email(), loginAccount.email);
    EXPECT_TRUE(accounts[0]->paidSubscriptionsEnabled());

    // It is in the file, not only in this run's memory.
    container.reset();
    container = openStore();
    EXPECT_EQ(accountCount(), 1u);
}

TEST_F(AccountPageStoreTest, EmptyPasswordIsAPasswordLoginAndNoPasswordAsksForALink)
{
    // An empty string is still a password, sent as "", and the fake refuses it with 401;
    // std::nullopt instead asks for a login link.
    store->login("someone@example.com", std::string());
    ASSERT_TRUE(waitFor([&] { return !store->loading(); }));
    store->login("someone@example.com", std::nullopt);
    EXPECT_TRUE(store->sendingGetLoginEmailRequest());
    ASSERT_TRUE(waitFor([&] { return !store->sendingGetLoginEmailRequest(); }));

    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/api/v1/login");
    EXPECT_EQ(nlohmann::json::parse(requests[0].body)["password"], "");
    EXPECT_EQ(requests[1].path, "/api/v1/email-login");
    EXPECT_EQ(nlohmann::json::parse(requests[1].body)["email"], "someone@example.com");
    EXPECT_EQ(events, (std::vector<std::string>{"loading on", "loading off", "sending on", "sending off"}));
    // The wrong password is reported; the link request succeeded silently.
    EXPECT_EQ(errors, (std::vector<std::string>{"Could not log in. 401 Could not log in"}));
    EXPECT_EQ(accountCount(), 0u);
}

TEST_F(AccountPageStoreTest, EachFailureIsReportedWithItsPrefixAndClearsItsFlag)
{
    // Each case installs a failing answer with route, starts one operation with start, and expects
    // message as the only reported error.
    struct Case {
        const char *name;
        std::function<void(scrivo::testing::FakeService &)> route;
        std::function<void(AccountPageStore &, AccountPageStoreTest &)> start;
        std::string message;
    };
    // Only the account-details case needs a stored account; the others leave it null and expect
    // zero accounts.
    std::shared_ptr<Account> stored;
    const Case cases[] = {
        {"login link request", [](auto &f) { f.on("POST", "/api/v1/email-login", Reply::empty(429)); },
         [](AccountPageStore &s, auto &) { s.login("a@example.com", std::nullopt); },
         "Could not request login link. Unknown login error"},
        {"password login", [](auto &f) { f.on("POST", "/api/v1/login", Reply::empty(500).header("x-cache", "MISS")); },
         [this](AccountPageStore &s, auto &) { s.login(loginAccount.email, loginAccount.password); },
         "Could not log in. MISS"},
        {"login by link", [](auto &f) { f.on("GET", scrivo::testing::loginLinkPath, Reply::empty(403)); },
         [](AccountPageStore &s, auto &) { s.loginWithURL(QString::fromStdString(loginLink())); },
         "Could not log in via email link. 403 Could not log you in"},
        {"account details", [](auto &f) { f.on("GET", "/publish", Reply::empty(500)); },
         [&stored](AccountPageStore &s, auto &) { s.getAccountDetails(stored); },
         "Could not load account details. 500 Could not get account details"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no account and no errors; each route covers a different path, so
        // one case's failing answer is never met by another case's request.
        stored = nullptr;
        errors.clear();
        c.route(fake);
        if (std::string(c.name) == "account details")
            stored = storeAccount(loginAccount.sid);
        c.start(*store, *this);
        // The error is what ends the wait; the flags and account count are then checked as the
        // failure left them.
        ASSERT_TRUE(waitFor([&] { return !errors.empty(); }));
        EXPECT_EQ(errors, std::vector<std::string>{c.message});
        EXPECT_FALSE(store->loading());
        EXPECT_FALSE(store->sendingGetLoginEmailRequest());
        EXPECT_FALSE(store->accountDetails().has_value());
        // A failure neither adds an account nor removes the one the details case stored.
        EXPECT_EQ(accountCount(), stored ? 1u : 0u);
    }
}

TEST_F(AccountPageStoreTest, LinkLoginAddsASecondAccountAndSetsNoFlag)
{
    // A link login while another session is stored adds a second account and touches neither flag,
    // so events stays empty.
    storeAccount("older-session");
    store->loginWithURL(QString::fromStdString(loginLink()));
    EXPECT_FALSE(store->loading());
    ASSERT_TRUE(waitFor([&] { return accountCount() == 2; }));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(AccountPageStoreTest, AnswerAfterThePageClosedStillStoresTheAccount)
{
    // The store is watched through a weak_ptr so the test can see when the last strong reference
    // goes.
    std::weak_ptr<AccountPageStore> weak = store;
    store->login(loginAccount.email, loginAccount.password);
    store.reset(); // the page went away with its store
    // The account is still written after the page's own reference is gone, because the pending
    // request keeps the store alive.
    ASSERT_TRUE(waitFor([&] { return accountCount() == 1; }));
    // Only the request kept it; once answered, nothing does.
    ASSERT_TRUE(waitFor([&] { return weak.expired(); }));
}

TEST_F(AccountPageStoreTest, DetailsLoadAndAFailedReloadKeepsThem)
{
    auto account = storeAccount(loginAccount.sid);
    int changes = 0;
    // Counts detail changes, so the test can prove that a failed reload announces nothing.
    QObject::connect(store.get(), &AccountPageStore::accountDetailsChanged, [&] { ++changes; });
    store->getAccountDetails(account);
    ASSERT_TRUE(waitFor([&] { return store->accountDetails().has_value(); }));
    EXPECT_EQ(store->accountDetails()->user.name, "Ada Writer");
    EXPECT_FALSE(store->loading());
    // The details request carries the stored session as a cookie.
    EXPECT_EQ(fake.requests().back().header("Cookie"), "plumeway.sid=" + loginAccount.sid);

    fake.on("GET", "/publish", Reply::empty(500));
    // The reload fails with 500; the error is reported, yet the earlier details stay and changes
    // stays at 1.
    store->getAccountDetails(account);
    ASSERT_TRUE(waitFor([&] { return !errors.empty(); }));
    ASSERT_TRUE(store->accountDetails().has_value());
    EXPECT_EQ(store->accountDetails()->user.name, "Ada Writer");
    EXPECT_EQ(changes, 1);
}

TEST_F(AccountPageStoreTest, LogoutDeletesEveryAccountAndClearsTheDetails)
{
    // Runs with no accounts and with two: logout turns loading on and off either way, and does so
    // before returning, since nothing is awaited.
    for (int stored : {0, 2}) {
        SCOPED_TRACE(stored);
        events.clear();
        for (int i = 0; i < stored; ++i)
            storeAccount("session-" + std::to_string(i));
        store->logout();
        EXPECT_EQ(events, (std::vector<std::string>{"loading on", "loading off"}));
        EXPECT_FALSE(store->accountDetails().has_value());
        EXPECT_EQ(accountCount(), 0u);
    }
    EXPECT_TRUE(errors.empty());
    // Reopening the store shows that the deletions reached the file.
    container.reset();
    container = openStore();
    EXPECT_EQ(accountCount(), 0u);
}

// A session logged out of earlier in this run ends here; when a later login,
// by password or by link, gets the same session from the service, it is the
// author's again.
TEST_F(AccountPageStoreTest, ALoginThatGetsBackASessionLoggedOutOfEarlierLogsIn)
{
    // One round per kind of second login; each round logs out at its end, so the next starts with
    // no account.
    for (const bool byLink : {false, true}) {
        SCOPED_TRACE(byLink ? "by link" : "by password");
        store->login(loginAccount.email, loginAccount.password);
        ASSERT_TRUE(waitFor([&] { return !store->loading(); }));
        ASSERT_EQ(accountCount(), 1u);
        store->logout();
        ASSERT_EQ(accountCount(), 0u);

        if (byLink)
            store->loginWithURL(QString::fromStdString(loginLink()));
        else
            store->login(loginAccount.email, loginAccount.password);
        // Waits for either outcome, so a refused login fails on its error rather than by timing
        // out.
        ASSERT_TRUE(waitFor([&] { return accountCount() == 1 || !errors.empty(); }));
        EXPECT_EQ(errors, std::vector<std::string>{});
        ASSERT_EQ(accountCount(), 1u);
        EXPECT_EQ(Account::fetchFirst(context())->plumewaySid(), loginAccount.sid);
        store->logout();
    }
}

// A log-out ends the session of every stored account (a login link opened
// while logged in adds a second), and none is allowed again as the rows go.
TEST_F(AccountPageStoreTest, LoggingOutEndsTheSessionOfEveryStoredAccount)
{
    storeAccount("first-session");
    storeAccount("second-session");
    store->logout();
    ASSERT_EQ(accountCount(), 0u);
    // After logout, a drafts request with either session is refused with the logged-out message,
    // whichever account it belonged to.
    for (const char *sid : {"first-session", "second-session"}) {
        SCOPED_TRACE(sid);
        // The error is captured through a shared_ptr copied into the callback, which runs later on
        // the main scheduler.
        auto refused = std::make_shared<std::optional<Error>>();
        DraftsUplink::getDraftDetails(PublicationSession{"tinyletter", sid}, 11)
            .subscribeOn(DraftsUplink::backgroundScheduler())
            .observeOn(rx::mainScheduler())
            .subscribe([](PlumewayDraftDetails) {}, [refused](Error error) { *refused = std::move(error); });
        ASSERT_TRUE(waitFor([&] { return refused->has_value(); }));
        EXPECT_EQ(messageOf(**refused), "You logged out of this account.");
    }
}

TEST_F(AccountPageStoreTest, FailedSavesAndFetchesAreReportedNotPassedOffAsSuccess)
{
    // A login whose account cannot be written leaves nobody logged in.
    context().failNextSave();
    store->login(loginAccount.email, loginAccount.password);
    ASSERT_TRUE(waitFor([&] { return !store->loading(); }));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Could not log in. ", 0), 0u) << errors[0];
    EXPECT_EQ(accountCount(), 0u);

    // A log-out that did not reach the file would log the user back in at the
    // next start: it is reported.
    storeAccount(loginAccount.sid);
    errors.clear();
    // A failed save during logout is reported under "Could not log out. " and still clears
    // loading.
    context().failNextSave();
    store->logout();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Could not log out. ", 0), 0u) << errors[0];
    EXPECT_FALSE(store->loading());

    // A fetch that fails deletes nothing and stops nothing.
    ASSERT_FALSE(context().save().has_value());
    storeAccount(loginAccount.sid);
    errors.clear();
    // With the fetch failing, logout cannot list the accounts, so it reports an error and the
    // stored account survives.
    context().failNextFetch();
    store->logout();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Could not log out. ", 0), 0u) << errors[0];
    EXPECT_EQ(accountCount(), 1u);
    EXPECT_FALSE(store->loading());
}

TEST_F(AccountPageStoreTest, DetailsOfAnAccountLoggedOutMeanwhileAreDropped)
{
    // The gate holds the details reply until it is opened, so logout happens while the request is
    // still waiting.
    auto gate = std::make_shared<scrivo::testing::Gate>();
    fake.on("GET", "/publish",
            Reply::text(200, scrivo::testing::publishPage(scrivo::testing::sampleAccountDetails()), "text/html")
                .heldBy(gate));
    store->getAccountDetails(storeAccount(loginAccount.sid));
    // Logout comes only after the request has reached the fake.
    ASSERT_TRUE(fake.waitForRequests(1));
    store->logout();
    gate->open();
    ASSERT_TRUE(fake.waitForAnswered(1));
    // The request holds the store until its answer has been handled.
    ASSERT_TRUE(waitFor([&] { return store.use_count() == 1; }));
    EXPECT_FALSE(store->accountDetails().has_value());
    EXPECT_TRUE(errors.empty());
}
