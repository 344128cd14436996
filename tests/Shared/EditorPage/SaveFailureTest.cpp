/*
 * Checks how the editor page store handles draft saves that fail, against a fake HTTP service
 * whose routes each test sets before making the store. It covers the SaveStatus state, reason and
 * next try; retries on a growing wait (3 s, then 6 s) or on the wait a Retry-After header asks
 * for; answers that are refused or cannot be read; refusals that stop retrying; and posts that
 * fail to open. Time is moved on with pause->advanceBy rather than waited out. The last three
 * tests run a private dbus-daemon with a NetworkManager object of the test's own. They check that
 * NetworkReturn starts a failed save at once only when told the internet is back, and only by the
 * name's owner.
 */
#include "support/EditorStoreFixture.h"

#include "Shared/EditorPage/Draft/SaveStatus.h"
#include "Shared/EditorPage/NetworkReturn.h"
#include "Uplinks/Conversion/DocumentLimits.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QLocale>
#include <QProcess>

#include <atomic>

using namespace scrivo;
using namespace scrivo::test;

namespace {

using State = SaveStatus::State;
using Reachability = NetworkReturn::Reachability;

// NM_STATE_*: what NetworkManager says of the network.
constexpr uint disconnected = 20;
// The tests expect the local and site states to leave a failed save waiting, and only the global
// state to retry it.
constexpr uint connectedLocal = 50;
constexpr uint connectedSite = 60;
constexpr uint connectedGlobal = 70;

// A message bus of the test's own. NetworkManager's name has one owner per
// bus, and tests that run side by side on the session's bus would hear each
// other's NetworkManager.
class PrivateBus {
public:
    // Starts a private dbus-daemon that writes its address on standard output. If no line comes
    // within 10 seconds the address stays empty and running() is false, which each test asserts
    // before going on.
    PrivateBus()
    {
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address=1")});
        if (daemon_.waitForReadyRead(10000))
            address_ = QString::fromLatin1(daemon_.readLine().trimmed());
    }
    // The shared listener connection is dropped before the daemon is killed, and the wait then
    // reaps the process.
    ~PrivateBus()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("listener"));
        daemon_.kill();
        daemon_.waitForFinished();
    }
    // listener() connects under the fixed name "listener", so Qt hands back the same connection on
    // every call, and the destructor can close it by that name.
    bool running() const { return !address_.isEmpty(); }
    const QString &address() const { return address_; }
    // The connection the program's side listens on.
    QDBusConnection listener() const { return QDBusConnection::connectToBus(address_, QStringLiteral("listener")); }

private:
    QProcess daemon_;
    QString address_;
};

// NetworkManager's main object as it is on the system bus, here on a private
// bus from a connection of its own: the State property and the StateChanged
// signal. It speaks as NetworkManager once it owns the name.
class FakeNetworkManager final : public QDBusVirtualObject {
public:
    // The fake has a connection of its own, separate from the listener's, so its signals and
    // replies come from a different sender on the bus.
    FakeNetworkManager(const PrivateBus &bus, uint state)
        : bus_(QDBusConnection::connectToBus(bus.address(), QStringLiteral("fake-network-manager"))), state_(state)
    {
    }
    // Gives up the name and the object before closing the connection.
    ~FakeNetworkManager() override
    {
        bus_.unregisterService(service);
        bus_.unregisterObject(path);
        QDBusConnection::disconnectFromBus(bus_.name());
    }

    // serve() only answers calls on the object path; takeName() is what makes the sender own
    // NetworkManager's name. The impostor test calls serve() alone.
    bool serve() { return bus_.registerVirtualObject(path, this); }
    bool takeName() { return bus_.registerService(service); }
    // Stores the new state, so later Get calls answer with it, and broadcasts StateChanged with
    // the state as its only argument.
    void changeTo(uint state)
    {
        state_ = state;
        auto signal = QDBusMessage::createSignal(path, interface, QStringLiteral("StateChanged"));
        signal << state;
        bus_.send(signal);
    }
    int asked() const { return asked_; }
    // Once this returns, what was said before it has come to `listener`:
    // the bus keeps one sender's messages in order.
    void reach(const QDBusConnection &listener)
    {
        // The call is addressed to the fake's unique name, so it reaches this object whether or
        // not the NetworkManager name is owned. The wait's own result is ignored.
        auto get = QDBusMessage::createMethodCall(bus_.baseService(), path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                  QStringLiteral("Get"));
        get << interface << QStringLiteral("State");
        // Answered on this thread: the loop turns while it waits.
        const QDBusPendingCall answer = listener.asyncCall(get);
        (void)QTest::qWaitFor([&] { return answer.isFinished(); }, 10000);
    }

    // No introspection data is offered; handleMessage answers calls by hand.
    QString introspect(const QString &) const override { return {}; }
    // Only Properties.Get for State is answered, with the state wrapped in a variant as Get
    // replies carry it; any other message returns false, unhandled. Each answer counts in asked(),
    // including those from reach().
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != QStringLiteral("org.freedesktop.DBus.Properties") ||
            message.member() != QStringLiteral("Get") || message.arguments().value(1).toString() != QStringLiteral("State"))
            return false;
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(state_)))));
        ++asked_;
        return true;
    }

private:
    const QString service = QStringLiteral("org.freedesktop.NetworkManager");
    const QString path = QStringLiteral("/org/freedesktop/NetworkManager");
    const QString interface = QStringLiteral("org.freedesktop.NetworkManager");
    QDBusConnection bus_;
    // Both fields are atomic, so changeTo and handleMessage can touch the state and the count
    // without a lock.
    std::atomic<uint> state_;
    std::atomic<int> asked_ = 0;
};

class SaveFailureTest : public EditorStoreTest {
protected:
    // Returns the PUTs among the recorded draft requests, in the order they were recorded; the
    // tests count saves by them.
    std::vector<RecordedRequest> puts() const
    {
        std::vector<RecordedRequest> found;
        for (auto &request : draftRequests())
            if (request.method == "PUT")
                found.push_back(request);
        return found;
    }

    // Saves of post 11 fail while the returned flag is up.
    std::shared_ptr<std::atomic<bool>> savesFailWhileDown()
    {
        // The flag is shared with the route, which the fake keeps after this returns. Setting it
        // false lets the next save through with post 11's saved answer.
        auto down = std::make_shared<std::atomic<bool>>(true);
        fake.onPrefix("PUT", "/api/v1/drafts/", [down](const RecordedRequest &r) {
            return *down ? Reply::json(503, "{}") : savedAnswer(r, 11);
        });
        return down;
    }

    // Polls through the fixture's waitFor until the save status reaches the given state; the tests
    // assert its result.
    bool waitForState(EditorPageStore &store, State state)
    {
        return waitFor([&] { return store.saveStatus().state == state; });
    }
};

} // namespace

TEST_F(SaveFailureTest, AFailedSaveIsSaidInTheStatusNotAlertedAndTriedAgainWithoutAKeystroke)
{
    auto down = std::make_shared<std::atomic<bool>>(true);
    fake.onPrefix("PUT", "/api/v1/drafts/", [down](const RecordedRequest &r) {
        return *down ? Reply::json(503, "{}") : savedAnswer(r, 11);
    });
    auto store = loadedStore(11);
    EXPECT_EQ(store->saveStatus().state, State::saved);
    // Typing puts the status in waiting, and the save itself goes only after 3 s of pause.
    type(*store, "Typed while the service is down");
    EXPECT_EQ(store->saveStatus().state, State::waiting);
    pause->advanceBy(3s);
    // A 503 is shown only in the status, with a reason and the time of the next try, and adds
    // nothing to errors.
    ASSERT_TRUE(waitForState(*store, State::notSaved));
    EXPECT_EQ(store->saveStatus().reason, "The service is not available (503).");
    EXPECT_TRUE(store->saveStatus().nextTry.isValid());
    EXPECT_TRUE(errors.empty()) << "no alert for a save that is tried again";
    EXPECT_FALSE(store->savingDraft());

    // Tried again after 3 s, then 6 s, with no keystroke in between.
    pause->advanceBy(3s);
    ASSERT_TRUE(waitFor([&] { return puts().size() == 2 && store->saveStatus().state == State::notSaved; }));
    // The second try failed after 3 s, so the next wait is 6 s. Five seconds in, no third save has
    // gone; the 1 s after the service comes back reaches it, and that save carries the text typed
    // before the failures.
    pause->advanceBy(5s);
    EXPECT_FALSE(store->savingDraft()) << "tried again before its time";
    EXPECT_EQ(puts().size(), 2u);
    *down = false;
    pause->advanceBy(1s);
    ASSERT_TRUE(waitForState(*store, State::saved));
    EXPECT_FALSE(store->hasUnsavedChanges());
    EXPECT_EQ(puts().size(), 3u);
    EXPECT_EQ(Json::parse(puts().back().body)["draft_body"], documentOf("Typed while the service is down"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(SaveFailureTest, AWaitTheServiceAsksForIsKeptAndShownWithinTenMinutes)
{
    struct Case {
        int status;
        std::string retryAfter;
        std::chrono::seconds wait;
    };
    // The HTTP-date is formatted in the C locale so that day and month names are in English, as
    // the header requires.
    const auto inTwoMinutes = QDateTime::currentDateTimeUtc().addSecs(120);
    // Both seconds and an HTTP-date are accepted, and a wait past ten minutes is shown as 600 s,
    // so 86400 gives 600.
    const std::vector<Case> cases{
        {503, "90", 90s},
        {429, QLocale::c().toString(inTwoMinutes, "ddd, dd MMM yyyy hh:mm:ss 'GMT'").toStdString(), 120s},
        {503, "86400", 600s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.retryAfter);
        auto down = std::make_shared<std::atomic<bool>>(true);
        fake.onPrefix("PUT", "/api/v1/drafts/", [down, c](const RecordedRequest &r) {
            return *down ? Reply::json(c.status, "{}").header("Retry-After", c.retryAfter) : savedAnswer(r, 11);
        });
        auto store = loadedStore(11);
        const auto before = puts().size();
        type(*store, "Typed while the service is busy");
        pause->advanceBy(3s);
        ASSERT_TRUE(waitForState(*store, State::notSaved));
        // The shown time of the next try is compared with the asked wait within 5 s, because real
        // time passes between the answer and this check.
        const auto shown = QDateTime::currentDateTime().secsTo(store->saveStatus().nextTry);
        EXPECT_NEAR(double(shown), double(c.wait.count()), 5.0);

        // Neither the usual retry nor a pause of the author's goes before it.
        pause->advanceBy(3s);
        // A new edit after the usual 3 s retry time does not start a save either.
        type(*store, "Typed while the service is busy, still");
        // Together with the 3 s before, this moves to 7 s short of the asked wait, 83 s for a wait
        // of 90, and only one PUT has gone; the 10 s after that pass the wait.
        pause->advanceBy(c.wait - 10s);
        EXPECT_FALSE(store->savingDraft()) << "tried again before the wait the service asked for";
        EXPECT_EQ(puts().size(), before + 1);
        *down = false;
        pause->advanceBy(10s);
        ASSERT_TRUE(waitForState(*store, State::saved));
        EXPECT_EQ(puts().size(), before + 2);
    }
}

TEST_F(SaveFailureTest, AnAnswerThatCannotBeReadIsSaidAsSuchNotAsNoConnection)
{
    // A 200 whose body is HTML is not read as a saved post.
    fake.onPrefix("PUT", "/api/v1/drafts/", Reply::text(200, "<html>Down for maintenance</html>", "text/html"));
    auto store = loadedStore(11);
    type(*store, "Words");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitForState(*store, State::notSaved));
    EXPECT_EQ(store->saveStatus().reason, "The service answered with something this program could not read.");
    scrivo::testing::addDraftRoutes(fake);
}

TEST_F(SaveFailureTest, TryNowSavesAtOnce)
{
    auto down = std::make_shared<std::atomic<bool>>(true);
    fake.onPrefix("PUT", "/api/v1/drafts/", [down](const RecordedRequest &r) {
        return *down ? Reply::json(503, "{}") : savedAnswer(r, 11);
    });
    auto store = loadedStore(11);
    type(*store, "Words");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitForState(*store, State::notSaved));
    *down = false;
    // retrySave sends at once, with no time moved on.
    store->retrySave();
    ASSERT_TRUE(waitForState(*store, State::saved));
    EXPECT_EQ(puts().size(), 2u);
}

TEST_F(SaveFailureTest, ASaveWithoutAnAnswerDoesNotHoldTheNextOne)
{
    auto first = std::make_shared<std::atomic<bool>>(true);
    fake.onPrefix("PUT", "/api/v1/drafts/", [first](const RecordedRequest &r) {
        // exchange makes only the first PUT hang; every later one gets post 11's saved answer.
        return first->exchange(false) ? Reply::neverAnswer() : savedAnswer(r, 11);
    });
    auto store = loadedStore(11);
    type(*store, "Sent into silence");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitFor([&] { return puts().size() == 1; }));
    // After 30 s with no answer the save ends as not saved and savingDraft clears. The next
    // planned try, 3 s later, then goes and succeeds.
    pause->advanceBy(30s);
    ASSERT_TRUE(waitForState(*store, State::notSaved));
    EXPECT_EQ(store->saveStatus().reason, "The service did not answer within 30 seconds.");
    EXPECT_FALSE(store->savingDraft());
    pause->advanceBy(3s);
    ASSERT_TRUE(waitForState(*store, State::saved));
    EXPECT_EQ(puts().size(), 2u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(SaveFailureTest, AnAnswerForAnotherPostIsRefusedAndTheTextKept)
{
    // Every save is answered as if it were post 8.
    fake.onPrefix("PUT", "/api/v1/drafts/", [](const RecordedRequest &r) { return savedAnswer(r, 8); });
    auto store = loadedStore(11);
    type(*store, "Meant for eleven");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitForState(*store, State::notSaved));
    EXPECT_EQ(store->saveStatus().reason, "The service answered with another post (8) instead of this one.");
    // The store keeps post 11 and the typed text rather than taking over the answer's post.
    EXPECT_EQ(store->draftDetails().id, 11);
    EXPECT_EQ(store->markdownBody(), "Meant for eleven");
    EXPECT_TRUE(store->hasUnsavedChanges());

    // Tried again: still to post 11.
    pause->advanceBy(3s);
    ASSERT_TRUE(waitFor([&] { return puts().size() == 2; }));
    // The retry targets post 11's path, like the first try.
    for (const auto &put : puts())
        EXPECT_EQ(put.path, "/api/v1/drafts/11");
}

TEST_F(SaveFailureTest, ACreateAnsweredWithAnExistingPostIsNotTaken)
{
    // A create is answered with the details of post 8.
    fake.on("POST", "/api/v1/drafts", Reply::json(201, scrivo::testing::sampleDraftDetails(8).dump()));
    // A store with no post loaded makes its first save a POST.
    auto store = makeStore();
    store->setDraftTitle("My new post");
    type(*store, "New text");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitForState(*store, State::notSaved));
    // The id stays -1, so no post is taken from the answer, and the title and text stay as unsaved
    // work.
    EXPECT_EQ(store->draftDetails().id, -1);
    EXPECT_EQ(store->draftTitle(), "My new post");
    EXPECT_TRUE(store->hasUnsavedChanges());
}

TEST_F(SaveFailureTest, APostRefusedForGoodIsSaidAndNeverHoldsLeavingAndItsTextCanBecomeANewPost)
{
    struct Case {
        const char *name;
        std::vector<int> statuses; // the answers to the saves, in order
        std::size_t triesBeforeRefusal;
    };
    const std::vector<Case> cases{
        {"deleted on the service", {404}, 1},
        {"session refused twice", {403, 403}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto answers = std::make_shared<std::vector<int>>(c.statuses);
        auto mutex = std::make_shared<std::mutex>();
        // While more than one answer is left, the route hands out the first and drops it; after
        // that the last one repeats. The mutex guards the shared list between requests.
        fake.on("PUT", "/api/v1/drafts/11", [answers, mutex](const RecordedRequest &) {
            std::lock_guard lock(*mutex);
            const int status = answers->size() > 1 ? answers->front() : answers->back();
            if (answers->size() > 1)
                answers->erase(answers->begin());
            return Reply::json(status, "{}");
        });
        const auto before = puts().size();
        auto store = loadedStore(11);
        store->setDraftTitle("Kept title");
        type(*store, "Refused text");
        pause->advanceBy(3s);
        // For the twice-refused case this waits out one notSaved and its 3 s retry before the
        // refusal; for 404 the loop does not run.
        for (std::size_t i = 1; i < c.triesBeforeRefusal; ++i) {
            ASSERT_TRUE(waitForState(*store, State::notSaved));
            pause->advanceBy(3s);
        }
        ASSERT_TRUE(waitForState(*store, State::refused));
        EXPECT_FALSE(store->saveStatus().reason.isEmpty());
        // Once refused, the text counts as settled for leaving, and savePendingNow calls back with
        // true before returning.
        EXPECT_FALSE(store->hasUnsavedChanges()) << "leaving is not held up";
        std::optional<bool> leave;
        store->savePendingNow([&](bool saved) { leave = saved; });
        EXPECT_EQ(leave, true);
        // Five minutes on, no further PUT has gone, so a refusal ends the retries.
        pause->advanceBy(5min);
        // A save started now would count as unsaved work at once.
        EXPECT_FALSE(store->hasUnsavedChanges()) << "tried again";
        EXPECT_EQ(puts().size(), before + c.triesBeforeRefusal) << "not tried again";
        // The text to copy is the title, a blank line, then the body.
        EXPECT_EQ(store->textToCopy(), "Kept title\n\nRefused text");

        // saveAsNewPost sends a POST carrying the kept title and body, and the store takes the new
        // id, 500 here.
        store->saveAsNewPost();
        ASSERT_TRUE(waitForState(*store, State::saved));
        EXPECT_EQ(store->draftDetails().id, 500);
        const auto created = draftRequests().back();
        EXPECT_EQ(created.method, "POST");
        EXPECT_EQ(Json::parse(created.body)["draft_title"], "Kept title");
        EXPECT_EQ(Json::parse(created.body)["draft_body"], documentOf("Refused text"));
        EXPECT_TRUE(errors.empty());
        scrivo::testing::addDraftRoutes(fake);
    }
}

TEST_F(SaveFailureTest, ASingleRefusalOfTheSessionIsTriedAgain)
{
    auto refused = std::make_shared<std::atomic<bool>>(true);
    fake.on("PUT", "/api/v1/drafts/11", [refused](const RecordedRequest &r) {
        return refused->exchange(false) ? Reply::json(403, "{}") : savedAnswer(r, 11);
    });
    auto store = loadedStore(11);
    type(*store, "Once refused");
    pause->advanceBy(3s);
    // A single 403 is treated as a failure to retry rather than a refusal, so the try 3 s later
    // saves.
    ASSERT_TRUE(waitForState(*store, State::notSaved));
    pause->advanceBy(3s);
    ASSERT_TRUE(waitForState(*store, State::saved));
}

TEST_F(SaveFailureTest, ATextPastTheBoundsIsRefusedUntilItChanges)
{
    auto store = loadedStore(11);
    // DocumentLimits::maxDepth quote markers in front of x take the text past the bound.
    const QString deep = QString("> ").repeated(DocumentLimits::maxDepth) + "x";
    type(*store, deep);
    pause->advanceBy(3s);
    ASSERT_TRUE(waitForState(*store, State::refused));
    EXPECT_TRUE(store->saveStatus().reason.startsWith("The text is past what a post can hold"));
    EXPECT_FALSE(store->hasUnsavedChanges());
    // Any edit clears the refusal: the status goes back to waiting and the shallower text saves.
    type(*store, "> x");
    EXPECT_EQ(store->saveStatus().state, State::waiting);
    pause->advanceBy(3s);
    ASSERT_TRUE(waitForState(*store, State::saved));
    EXPECT_EQ(Json::parse(puts().back().body)["draft_body"], documentOf("> x"));
}

TEST_F(SaveFailureTest, APostThatCannotBeOpenedTakesNoTextAndCanBeOpenedAgain)
{
    auto failing = std::make_shared<std::atomic<bool>>(true);
    fake.on("GET", "/api/v1/drafts/11", [failing](const RecordedRequest &) {
        return *failing ? Reply::json(503, "{}") : Reply::json(200, scrivo::testing::sampleDraftDetails(11).dump());
    });
    auto store = makeStore();
    store->loadDraft(11);
    // A 503 on the GET leaves the store in openFailed.
    ASSERT_TRUE(waitForState(*store, State::openFailed));
    EXPECT_EQ(store->saveStatus().reason, "The post could not be opened: 503 Could not load draft details");
    // Edits to a post that failed to open are neither sent nor counted. A minute on, no save has
    // started, and every request so far is a GET.
    type(*store, "Typed into nothing");
    store->setDraftTitle("Nor this");
    pause->advanceBy(1min);
    EXPECT_FALSE(store->savingDraft());
    EXPECT_FALSE(store->hasUnsavedChanges());
    for (const auto &request : draftRequests())
        EXPECT_EQ(request.method, "GET");

    *failing = false;
    // retryLoad asks again; this time post 11's sample details arrive, and the store shows saved
    // with their body.
    store->retryLoad();
    ASSERT_TRUE(waitFor([&] { return store->draftDetails().id == 11; }));
    EXPECT_EQ(store->saveStatus().state, State::saved);
    EXPECT_EQ(store->markdownBody(), "Hello\n");
}

TEST_F(SaveFailureTest, AnEmptyStoredBodyOpensAsAnEmptyPost)
{
    auto empty = scrivo::testing::sampleDraftDetails(11);
    empty["draft_body"] = "";
    fake.on("GET", "/api/v1/drafts/11", Reply::json(200, empty.dump()));
    auto store = makeStore();
    store->loadDraft(11);
    // An empty body opens without error, and the first edit is saved to post 11's path.
    ASSERT_TRUE(waitFor([&] { return store->draftDetails().id == 11; }));
    EXPECT_EQ(store->saveStatus().state, State::saved);
    EXPECT_EQ(store->markdownBody(), "");
    EXPECT_TRUE(errors.empty());
    type(*store, "First words");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitUntilSaved(*store));
    EXPECT_EQ(draftRequests().back().path, "/api/v1/drafts/11");
}

TEST_F(SaveFailureTest, ALoadedTextTheTextAreaNormalisesIsNotSavedUntilAnEdit)
{
    auto separated = scrivo::testing::sampleDraftDetails(11);
    // The stored body is the document made from "one two".
    separated["draft_body"] = documentOf("one two");
    fake.on("GET", "/api/v1/drafts/11", Reply::json(200, separated.dump()));
    auto store = makeStore();
    store->loadDraft(11);
    ASSERT_TRUE(waitFor([&] { return store->draftDetails().id == 11; }));
    // The text area shows the body with a line break where it had a separator.
    const QString loaded = store->markdownBody();
    QString shown = loaded;
    shown.replace(' ', '\n');
    // bodyShownAs tells the store how the text area shows the body, with the space as a line
    // break. Typing that same text, twice, is no edit.
    store->bodyShownAs(shown);
    type(*store, shown);
    type(*store, shown);
    pause->advanceBy(1min);
    EXPECT_FALSE(store->savingDraft()) << "saved without an edit";
    EXPECT_FALSE(store->hasUnsavedChanges());
    // The only request is the GET that opened the post.
    EXPECT_EQ(draftRequests().size(), 1u);
    // Only a real change, the added "!", is saved, and the save sends the shown text with the "!".
    type(*store, shown + "!");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitUntilSaved(*store));
    EXPECT_EQ(Json::parse(draftRequests().back().body)["draft_body"], documentOf((shown + "!").toStdString()));
}

TEST_F(SaveFailureTest, WhenTheNetworkComesBackAFailedSaveIsTriedAtOnce)
{
    auto down = savesFailWhileDown();
    auto store = loadedStore(11);
    // A bus without NetworkManager: only the word given here counts.
    PrivateBus bus;
    // The bus runs no NetworkManager, so only the reachability reported by hand reaches
    // NetworkReturn.
    ASSERT_TRUE(bus.running());
    NetworkReturn network(bus.listener());
    network.reachabilityChanged(Reachability::Online);
    type(*store, "Written offline");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitForState(*store, State::notSaved));
    // Going offline starts no save and leaves the status as it was.
    network.reachabilityChanged(Reachability::Offline);
    EXPECT_FALSE(store->savingDraft()) << "tried again when the network went";
    EXPECT_EQ(puts().size(), 1u);
    EXPECT_EQ(store->saveStatus().state, State::notSaved);
    *down = false;
    // Back online, the failed save is tried at once, with no time moved on.
    network.reachabilityChanged(Reachability::Online);
    ASSERT_TRUE(waitForState(*store, State::saved));
    EXPECT_EQ(puts().size(), 2u);
}

TEST_F(SaveFailureTest, WhenNetworkManagerSaysTheInternetIsBackAFailedSaveIsTriedAtOnce)
{
    auto down = savesFailWhileDown();
    PrivateBus bus;
    ASSERT_TRUE(bus.running());
    // The fake starts disconnected and takes the name before NetworkReturn is made, so
    // NetworkReturn's first read of State reaches it.
    FakeNetworkManager manager(bus, disconnected);
    ASSERT_TRUE(manager.serve());
    ASSERT_TRUE(manager.takeName());
    auto store = loadedStore(11);
    NetworkReturn network(bus.listener());
    // asked() counts Get answers, so one means NetworkReturn read the state once at start.
    ASSERT_TRUE(waitFor([&] { return manager.asked() == 1; })) << "the state is read at start";
    type(*store, "Written offline");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitForState(*store, State::notSaved));
    *down = false;
    // A network that does not reach the internet does not reach the service.
    manager.changeTo(connectedLocal);
    manager.changeTo(connectedSite);
    // reach makes sure the two earlier signals have arrived before checking that they started
    // nothing.
    manager.reach(bus.listener());
    EXPECT_FALSE(store->savingDraft()) << "tried again without the internet";
    EXPECT_EQ(puts().size(), 1u);
    EXPECT_EQ(store->saveStatus().state, State::notSaved);
    // Only connectedGlobal retries the save, and it does so at once.
    manager.changeTo(connectedGlobal);
    ASSERT_TRUE(waitForState(*store, State::saved));
    EXPECT_EQ(puts().size(), 2u);
}

TEST_F(SaveFailureTest, WithoutNetworkManagerAFailedSaveWaitsForItsPlannedTry)
{
    auto down = savesFailWhileDown();
    PrivateBus bus;
    ASSERT_TRUE(bus.running());
    auto store = loadedStore(11);
    NetworkReturn network(bus.listener());
    type(*store, "Written offline");
    pause->advanceBy(3s);
    ASSERT_TRUE(waitForState(*store, State::notSaved));
    *down = false;
    // The same words from a program that is not NetworkManager are not its word.
    FakeNetworkManager impostor(bus, disconnected);
    // The impostor serves the object but never takes the name, so its StateChanged comes from a
    // sender that does not own NetworkManager's name.
    ASSERT_TRUE(impostor.serve());
    impostor.changeTo(connectedGlobal);
    impostor.reach(bus.listener());
    EXPECT_FALSE(store->savingDraft()) << "tried again on an impostor's word";
    EXPECT_EQ(puts().size(), 1u);
    EXPECT_EQ(store->saveStatus().state, State::notSaved);
    // The retry still comes at its planned 3 s.
    pause->advanceBy(3s);
    ASSERT_TRUE(waitForState(*store, State::saved));
    EXPECT_EQ(puts().size(), 2u);
}
