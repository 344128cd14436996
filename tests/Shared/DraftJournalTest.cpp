/*
 * Tests the journal that keeps editor text the service has not yet confirmed. DraftJournalTest
 * opens a DraftJournal in its own temporary folder for each test and builds editor stores that
 * write to it. A fake service answers, and gates can hold its replies, while pause->advanceBy
 * moves time on so a pending save is sent. The entry tests check when an entry appears, how it
 * follows saves and creates, and when it goes. JournalRecoveryTest reopens the journal with
 * entries, as at the next start, runs JournalRecovery and checks what it writes, asks, says and
 * leaves. Later tests cover logging out with unsent text and the rows DraftRecorder keeps.
 */
#include "Shared/EditorStoreFixture.h"

#include "Model/DraftJournal.h"
#include "Shared/AccountPage/AccountDetailsView.h"
#include "Shared/AccountPage/AccountPageStore.h"
#include "Shared/AccountPage/AccountPageView.h"
#include "Shared/Leaving/SaveBeforeLogOut.h"
#include "Reactive/MainScheduler.h"
#include "Shared/EditorPage/DraftRecorder.h"
#include "Shared/EditorPage/SentDigest.h"
#include "Shared/JournalRecovery.h"
#include "Uplinks/DraftsUplink.h"

#include "support/DemoPublication.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QScopeGuard>

#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <optional>

namespace scrivo::test {

namespace {

// The version the sample posts are loaded at; entries from a loaded post are based on it unless a
// test sets another.
constexpr const char *loadedVersion = "2024-04-02T10:20:30.123Z";

// Editor stores that keep their unsent text in a journal of their own.
class DraftJournalTest : public EditorStoreTest {
protected:
    void SetUp() override
    {
        EditorStoreTest::SetUp();
        ASSERT_TRUE(folder.isValid());
        // open returns a variant, and std::get throws if it holds an error, so a journal that
        // fails to open fails the test during setup.
        journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(folder.path()));
    }

    void TearDown() override
    {
        EditorStoreTest::TearDown();
        journal.reset();
    }

    // Every store made here shares the one journal, so entries from all of them are read back
    // together.
    std::shared_ptr<EditorPageStore> journaledStore()
    {
        EditorPageStore::Options options;
        options.journal = journal;
        return makeStore(std::move(options));
    }

    // The store reports the requested id once the load has answered; EXPECT rather than ASSERT
    // lets the store be returned either way.
    std::shared_ptr<EditorPageStore> loadedJournaledStore(std::int64_t id)
    {
        auto store = journaledStore();
        store->loadDraft(id);
        EXPECT_TRUE(waitFor([&] { return store->draftDetails().id == id; }));
        return store;
    }

    std::vector<JournalEntry> written()
    {
        // Flushing first makes pending writes visible to read.
        journal->flush();
        return std::get<std::vector<JournalEntry>>(journal->read());
    }

    QTemporaryDir folder;
    std::shared_ptr<DraftJournal> journal;
};

} // namespace

TEST_F(DraftJournalTest, TypedTextIsKeptUntilTheServiceConfirmsExactlyIt)
{
    auto store = loadedJournaledStore(11);
    // Loading alone writes nothing, because the loaded text matches the service.
    EXPECT_TRUE(written().empty()) << "a loaded post is on the service already";

    type(*store, "Typed");
    store->setDraftTitle("A title");
    // A body change and a title change land in one entry for the post.
    auto entries = written();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].key.empty());
    // The domain and author id come from the fixture's logged-in account.
    EXPECT_EQ(entries[0].domain, "tinyletter");
    EXPECT_EQ(entries[0].authorID, 42);
    EXPECT_EQ(entries[0].postID, 11);
    EXPECT_EQ(entries[0].title, "A title");
    EXPECT_EQ(entries[0].subtitle, "");
    EXPECT_EQ(entries[0].body, "Typed");
    EXPECT_EQ(entries[0].baseUpdatedAt, loadedVersion);

    // Text typed while the save is on its way stays, based on the saved version.
    auto gate = std::make_shared<Gate>();
    // The save's answer carries a newer version and is held until the gate opens, so typing can
    // happen while the save is under way.
    fake.onPrefix("PUT", "/api/v1/drafts/", [gate](const RecordedRequest &r) {
        auto answer = savedAnswer(r, 11);
        auto details = Json::parse(answer.body);
        details["draft_updated_at"] = "2024-06-01T08:00:00.000Z";
        return Reply::json(200, details.dump()).heldBy(gate);
    });
    pause->advanceBy(3s);
    // Two draft requests: the load's read, then this save.
    ASSERT_TRUE(waitForDraftRequests(2));
    // Typed after the save left, so the service will not have this text.
    type(*store, "Typed more");
    gate->open();
    ASSERT_TRUE(waitFor([&] { return !store->savingDraft(); }));
    entries = written();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].body, "Typed more");
    // The entry stays, but it is now based on the version the save returned, so a later comparison
    // uses the service's current version.
    EXPECT_EQ(entries[0].baseUpdatedAt, "2024-06-01T08:00:00.000Z");

    // A second save sends the newer text; its confirmation matches the entry, which is then
    // removed.
    pause->advanceBy(3s);
    ASSERT_TRUE(waitUntilSaved(*store));
    EXPECT_TRUE(written().empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(DraftJournalTest, WhatASaveSendsIsInTheJournalBeforeTheWriteReachesTheService)
{
    // Runs once for a save over an existing post and once for the create of a new one.
    for (const bool created : {false, true}) {
        SCOPED_TRACE(created ? "a create" : "a save");
        // The journal is read the moment the write arrives, before it is answered.
        struct Seen {
            std::mutex mutex;
            std::optional<std::vector<JournalEntry>> entries;
        };
        auto seen = std::make_shared<Seen>();
        auto gate = std::make_shared<Gate>();
        // The journal is read inside the handler, as the write arrives and before any answer,
        // which proves the entry and its digest were stored before sending.
        const auto write = [journal = journal, gate, seen, created](const RecordedRequest &r) {
            auto entries = std::get<std::vector<JournalEntry>>(journal->read());
            {
                std::lock_guard lock(seen->mutex);
                seen->entries = std::move(entries);
            }
            // Holding the answer keeps the store in the middle of its save while the test looks.
            return (created ? createdAnswer(r) : savedAnswer(r, 11)).heldBy(gate);
        };
        const auto atTheWrite = [seen] {
            std::lock_guard lock(seen->mutex);
            return seen->entries;
        };
        if (created)
            fake.on("POST", "/api/v1/drafts", write);
        else
            fake.onPrefix("PUT", "/api/v1/drafts/", write);
        auto store = created ? journaledStore() : loadedJournaledStore(11);
        const auto before = draftRequests().size();
        store->setDraftTitle("Sent");
        type(*store, "Sent words");
        pause->advanceBy(3s);
        ASSERT_TRUE(waitForDraftRequests(before + 1));
        // The request count can rise before the handler has stored its read, so the test waits for
        // that read as well.
        ASSERT_TRUE(waitFor([&] { return atTheWrite().has_value(); }));
        const auto entries = *atTheWrite();
        ASSERT_EQ(entries.size(), 1u);
        // A save sends the sample post's existing subtitle; a create sends none.
        const std::string subtitle =
            created ? std::string() : scrivo::testing::sampleDraftDetails(11)["draft_subtitle"].get<std::string>();
        // One digest of the title, subtitle and body exactly as sent; recovery later compares it
        // with what the service holds.
        EXPECT_EQ(entries[0].sentDigests, std::vector<std::string>{sentDigest("Sent", subtitle, documentOf("Sent words"))});
        // createSentAt is set only when the write was a create.
        EXPECT_EQ(entries[0].createSentAt.empty(), !created);
        gate->open();
        ASSERT_TRUE(waitUntilSaved(*store));
        EXPECT_TRUE(written().empty());
        // Restores the default routes, replacing this round's handler, before the next round.
        scrivo::testing::addDraftRoutes(fake);
    }
}

TEST_F(DraftJournalTest, ANewPostIsKeptBeforeItHasAnIdAndFollowsItsCreate)
{
    auto gate = std::make_shared<Gate>();
    fake.on("POST", "/api/v1/drafts",
            [gate](const RecordedRequest &r) { return createdAnswer(r).heldBy(gate); });
    auto store = journaledStore();
    type(*store, "New words");
    auto entries = written();
    ASSERT_EQ(entries.size(), 1u);
    // Before the create answers, the entry has no post id (-1) and no base version.
    EXPECT_EQ(entries[0].postID, -1);
    EXPECT_EQ(entries[0].baseUpdatedAt, "");

    pause->advanceBy(3s);
    ASSERT_TRUE(waitForDraftRequests(1));
    type(*store, "New words, more of them");
    gate->open();
    // The held create answers with id 500; the wait also needs saving to have ended.
    ASSERT_TRUE(waitFor([&] { return store->draftDetails().id == 500 && !store->savingDraft(); }));
    entries = written();
    ASSERT_EQ(entries.size(), 1u);
    // The entry has moved to the new id and holds the text typed during the create.
    EXPECT_EQ(entries[0].postID, 500);
    EXPECT_EQ(entries[0].body, "New words, more of them");

    pause->advanceBy(3s);
    ASSERT_TRUE(waitUntilSaved(*store));
    EXPECT_TRUE(written().empty());
}

TEST_F(DraftJournalTest, AFailedSaveKeepsTheTextAndADeletedPostDropsIt)
{
    // Every save gets a server error.
    fake.onPrefix("PUT", "/api/v1/drafts/", Reply::json(500, "{}"));
    auto store = loadedJournaledStore(11);
    type(*store, "Not on the service");
    pause->advanceBy(3s);
    // Said in the editor's status, not through the error alert.
    ASSERT_TRUE(waitFor([&] {
        return store->saveStatus().state == SaveStatus::State::notSaved && !store->savingDraft();
    }));
    // The failed save leaves the entry with the unsent text.
    auto entries = written();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].body, "Not on the service");

    std::atomic<bool> deleted = false; // told on the transport's thread
    // Deleting the post removes its entry, even though its text never reached the service.
    store->deleteDraft().subscribe([&](rx::Unit) { deleted = true; });
    ASSERT_TRUE(waitFor([&] { return deleted && !store->deletingDraft(); }));
    EXPECT_TRUE(written().empty());
}

// What an earlier run left, and the recovery at the next start.
class JournalRecoveryTest : public DraftJournalTest {
protected:
    // The journal as the next start opens it, holding `entries`.
    void leftByEarlierRun(const std::vector<JournalEntry> &entries)
    {
        // Entries are stored and flushed, then the journal is closed and opened again from the
        // same folder, so recovery reads them back from disk as at a real start.
        for (const auto &entry : entries)
            journal->put(entry);
        journal->flush();
        journal.reset();
        journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(folder.path()));
    }

    void startRecovery()
    {
        // The recovery gets the journal, the current account, a null third argument, and a
        // callback that collects each message in said.
        recovery = std::make_unique<JournalRecovery>(journal, *currentAccount, nullptr,
                                                     [this](const QString &message) { said.push_back(message); });
    }

    bool waitUntilDone()
    {
        return waitFor([&] { return recovery->isDone(); });
    }

    // Every request to the drafts API, the recovery's own reads of a post's
    // version among them.
    std::vector<RecordedRequest> recoveryRequests() const
    {
        std::vector<RecordedRequest> found;
        for (const auto &request : fake.requests())
            if (request.path.starts_with("/api/v1/drafts"))
                found.push_back(request);
        return found;
    }

    // The writes among them (creates and saves), in the order sent.
    std::vector<RecordedRequest> recoveryWrites() const
    {
        std::vector<RecordedRequest> writes;
        for (const auto &request : recoveryRequests())
            if (request.method == "PUT" || request.method == "POST")
                writes.push_back(request);
        return writes;
    }

    // What was said, a line per post, in any order: the posts are recovered
    // side by side.
    QStringList saidLines() const
    {
        QStringList lines;
        // One message may cover several posts on separate lines; splitting and sorting makes
        // comparisons independent of order.
        for (const auto &message : said)
            lines += message.split(QLatin1Char('\n'));
        lines.sort();
        return lines;
    }

    // Post 11 on the service holds `body` under the entries' title and
    // subtitle, saved after the version they were based on.
    void serviceSavedSince(const char *body)
    {
        // The sample post is given the entries' title and subtitle and a later version, so the
        // entries' base is older than the service's.
        auto onService = scrivo::testing::sampleDraftDetails(11);
        onService["draft_title"] = "Left behind";
        onService["draft_subtitle"] = "Sub";
        onService["draft_body"] = documentOf(body);
        onService["draft_updated_at"] = "2024-07-01T00:00:00.000Z";
        fake.on("GET", "/api/v1/drafts/11", Reply::json(200, onService.dump()));
    }

    // All entries share the key "post-left", so tests with several entries give each its own key.
    // The base defaults to the loaded version, which matches the service unless a test changes it.
    static JournalEntry entryFor(std::int64_t postID, const QString &body, std::string base = loadedVersion)
    {
        return JournalEntry{"post-left", "tinyletter", 42, postID, QStringLiteral("Left behind"), QStringLiteral("Sub"),
                            body, std::move(base)};
    }

    std::unique_ptr<JournalRecovery> recovery;
    std::vector<QString> said;
};

TEST_F(JournalRecoveryTest, TextForAnUnchangedPostIsSavedToItAndSaidOnce)
{
    // Post id -1 stands for a post whose create never happened.
    auto created = entryFor(-1, "A new post's words");
    created.key = "post-new";
    created.title = "Fresh";
    leftByEarlierRun({entryFor(11, "Unsent words"), created});
    startRecovery();
    ASSERT_TRUE(waitUntilDone());

    // Each text is written once: over its post, which was read first, or as a new post.
    auto writes = recoveryWrites();
    ASSERT_EQ(writes.size(), 2u);
    // Writes to different posts go out side by side, so they are sorted by method (POST before
    // PUT) before comparing.
    std::ranges::sort(writes, {}, &RecordedRequest::method);
    EXPECT_EQ(writes[0].method, "POST");
    EXPECT_EQ(Json::parse(writes[0].body)["draft_body"], documentOf("A new post's words"));
    EXPECT_EQ(Json::parse(writes[0].body)["draft_title"], "Fresh");
    EXPECT_EQ(writes[1].method, "PUT");
    EXPECT_EQ(writes[1].path, "/api/v1/drafts/11");
    EXPECT_EQ(Json::parse(writes[1].body)["draft_body"], documentOf("Unsent words"));
    EXPECT_EQ(Json::parse(writes[1].body)["draft_title"], "Left behind");
    EXPECT_EQ(Json::parse(writes[1].body)["draft_subtitle"], "Sub");
    // The first drafts request is the read of post 11, which checks its version before anything is
    // written.
    EXPECT_EQ(recoveryRequests().front().path, "/api/v1/drafts/11");
    // Both recoveries are reported in one message, so said holds one item while saidLines holds
    // two lines.
    EXPECT_EQ(said.size(), 1u);
    EXPECT_EQ(saidLines(), QStringList({"Recovered unsaved changes to “Fresh”.",
                                        "Recovered unsaved changes to “Left behind”."}));
    EXPECT_TRUE(written().empty());
}

TEST_F(JournalRecoveryTest, NothingIsSentBeforeSomeoneIsLoggedIn)
{
    // Removing every account leaves no one logged in.
    for (const auto &account : context().fetchAccounts().objects)
        context().deleteObject(account);
    // save returns a value only on failure.
    ASSERT_FALSE(context().save().has_value());
    leftByEarlierRun({entryFor(11, "Waiting for a login")});
    startRecovery();
    // Gives the recovery 200 ms in which it must send nothing and must not call itself done.
    QTest::qWait(200);
    EXPECT_TRUE(draftRequests().empty());
    EXPECT_FALSE(recovery->isDone());

    // Once an account is stored, the recovery goes on by itself without being started again.
    storeAccount(loginAccount.sid);
    ASSERT_TRUE(waitUntilDone());
    const auto writes = recoveryWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].method, "PUT");
    EXPECT_EQ(Json::parse(writes[0].body)["draft_body"], documentOf("Waiting for a login"));
    EXPECT_EQ(said, std::vector<QString>{"Recovered unsaved changes to “Left behind”."});
}

TEST_F(JournalRecoveryTest, ASaveThatReachedTheServiceBeforeTheEndIsNotSentAgain)
{
    serviceSavedSince("Already there");
    leftByEarlierRun({entryFor(11, "Already there")});
    startRecovery();
    ASSERT_TRUE(waitUntilDone());
    // Text equal to what the service holds is dropped without writing or asking, even though the
    // service's version is newer than the entry's base.
    EXPECT_TRUE(recoveryWrites().empty());
    EXPECT_EQ(recovery->question(), nullptr);
    EXPECT_TRUE(written().empty());
}

TEST_F(JournalRecoveryTest, TheProgramsOwnSaveWhoseAnswerWasLostIsNotAChangeMadeElsewhere)
{
    // The earlier run's save reached the service (which gave it a new time)
    // and the program ended before its answer; the author had typed on.
    serviceSavedSince("Sent before the end");
    auto entry = entryFor(11, "Sent before the end, and typed after");
    // The digest of the earlier send matches the service's text, so its newer version counts as
    // the program's own save. The rest of the text is then written over it without asking.
    entry.sentDigests = {sentDigest("Left behind", "Sub", documentOf("Sent before the end"))};
    leftByEarlierRun({entry});
    startRecovery();
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(recovery->question(), nullptr);
    const auto writes = recoveryWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].method, "PUT");
    EXPECT_EQ(Json::parse(writes[0].body)["draft_body"], documentOf("Sent before the end, and typed after"));
    EXPECT_TRUE(written().empty());
}

TEST_F(JournalRecoveryTest, ANewPostWhoseCreateWasSentBeforeTheEndIsFoundAndNotMadeAgain)
{
    // The publication keeps created posts on the fake service and lists their ids, so new posts
    // can be told from old ones.
    scrivo::testing::DemoPublication publication;
    publication.install(fake);
    const auto before = publication.ids();
    // The create the earlier run sent, made on the service.
    RecordedRequest create;
    create.body = Json{{"draft_title", "Fresh"}, {"draft_subtitle", "Sub"}, {"draft_body", documentOf("Sent words")},
                       {"audience", "everyone"}}
                      .dump();
    // Applied directly, as the earlier run's create that reached the service, without a request
    // from this run.
    publication.create(create);
    auto entry = entryFor(-1, "Sent words and more");
    entry.title = "Fresh";
    entry.sentDigests = {sentDigest("Fresh", "Sub", documentOf("Sent words"))};
    // createSentAt a few seconds back marks the create as sent. Recovery then finds the post it
    // made and writes to it instead of creating another.
    entry.createSentAt = QDateTime::currentDateTimeUtc().addSecs(-5).toString(Qt::ISODateWithMs).toStdString();
    leftByEarlierRun({entry});
    startRecovery();
    ASSERT_TRUE(waitUntilDone());

    std::vector<std::int64_t> made;
    for (auto id : publication.ids())
        if (std::ranges::find(before, id) == before.end())
            made.push_back(id);
    // Exactly one new post, the one the earlier create made, now holding the full text.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(publication.post(made.front()).value()["draft_body"], documentOf("Sent words and more"));
    for (const auto &request : recoveryRequests())
        EXPECT_FALSE(request.method == "POST" && request.path == "/api/v1/drafts");
    EXPECT_EQ(said, std::vector<QString>{"Recovered unsaved changes to “Fresh”."});
    EXPECT_TRUE(written().empty());
}

TEST_F(JournalRecoveryTest, TextThatCannotGoToItsPostIsNeverPutOverItAndTheAuthorChooses)
{
    struct Case {
        const char *name;
        JournalEntry entry;
        std::function<void()> service;
    };
    // In the first case the read of post 11 returns 404. In the second, the entry's base is older
    // than the service's version, so the post changed since.
    const std::vector<Case> cases{
        {"the post is gone", entryFor(11, "Their words"),
         [this] { fake.on("GET", "/api/v1/drafts/11", Reply::json(404, "{}")); }},
        {"a newer version on the service", entryFor(11, "Their words", "2024-01-01T00:00:00.000Z"), [] {}},
    };
    enum class Choice { saveAsNew, copy, later };
    for (const auto &c : cases) {
        // Each case is run with each of the three choices.
        for (Choice choice : {Choice::saveAsNew, Choice::copy, Choice::later}) {
            SCOPED_TRACE(std::string(c.name) + " / choice " + std::to_string(int(choice)));
            // The routes are reset for each round and the case's own setup is applied on top.
            scrivo::testing::addDraftRoutes(fake);
            c.service();
            said.clear();
            leftByEarlierRun({c.entry});
            const auto before = draftRequests().size();
            startRecovery();
            ASSERT_TRUE(waitFor([&] { return recovery->question() != nullptr; }));
            // No save is sent over the post while the question is open.
            for (const auto &request : draftRequests())
                EXPECT_NE(request.method, "PUT");
            EXPECT_TRUE(recovery->question()->text().contains(QStringLiteral("“Left behind”")));
            // Return only keeps the text: it never writes anywhere.
            EXPECT_EQ(recovery->question()->defaultButton(), recovery->laterButton());

            QAbstractButton *button = choice == Choice::saveAsNew ? recovery->saveAsNewPostButton()
                                      : choice == Choice::copy    ? recovery->copyButton()
                                                                  : recovery->laterButton();
            button->click();
            ASSERT_TRUE(waitUntilDone());
            const auto requests = draftRequests();
            switch (choice) {
            case Choice::saveAsNew:
                // Saving as a new post ends in a create holding the text; the recovery is then
                // said and the entry removed.
                ASSERT_FALSE(requests.empty());
                EXPECT_EQ(requests.back().method, "POST");
                EXPECT_EQ(Json::parse(requests.back().body)["draft_body"], documentOf("Their words"));
                EXPECT_EQ(said, std::vector<QString>{"Recovered unsaved changes to “Left behind”."});
                EXPECT_TRUE(written().empty());
                break;
            case Choice::copy:
                // As the editor's "Copy Text" copies: title, subtitle and body.
                EXPECT_EQ(QApplication::clipboard()->text(), "Left behind\n\nSub\n\nTheir words");
                EXPECT_TRUE(written().empty());
                break;
            case Choice::later:
                // Deciding later keeps the entry for a later start.
                EXPECT_EQ(written().size(), 1u);
                break;
            }
            // With copying or deciding later, every request since the start was a read, so nothing
            // was written.
            if (choice != Choice::saveAsNew) {
                for (std::size_t i = before; i < requests.size(); ++i) {
                    EXPECT_EQ(requests[i].method, "GET");
                }
            }
            // The recovery is dropped, and the journal is reopened and emptied of what it held at
            // open, so the next round starts with no entries.
            recovery.reset();
            leftByEarlierRun({});
            for (const auto &entry : journal->entriesAtOpen())
                journal->remove(entry.key);
            journal->flush();
        }
    }
}

TEST_F(JournalRecoveryTest, AnotherAccountsTextIsNeitherShownNorSentAndWaitsForItsLogin)
{
    auto theirs = entryFor(-1, "Their words");
    theirs.key = "post-theirs";
    // A different domain and author id make this entry belong to another account.
    theirs.domain = "elsewhere";
    theirs.authorID = 7;
    auto mine = entryFor(-1, "My words");
    mine.key = "post-mine";
    mine.title = "Mine";
    leftByEarlierRun({theirs, mine});
    startRecovery();
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(recovery->question(), nullptr);
    EXPECT_EQ(said, std::vector<QString>{"Recovered unsaved changes to “Mine”."});
    for (const auto &request : fake.requests())
        EXPECT_EQ(request.body.find("Their words"), std::string::npos);
    // Only their entry remains in the journal.
    auto left = written();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].key, "post-theirs");

    // Their own login, in this same run: now it is theirs to recover.
    said.clear();
    // Replaces the account with one for their domain and author id, keeping the same session.
    for (const auto &account : context().fetchAccounts().objects)
        context().deleteObject(account);
    ASSERT_FALSE(context().save().has_value());
    auto account = context().insertAccount();
    account->setPlumewaySid(loginAccount.sid);
    account->setDomain("elsewhere");
    account->setAuthorID(7);
    ASSERT_FALSE(context().save().has_value());
    // The recovery notices the new account by itself and recovers their text.
    ASSERT_TRUE(waitFor([&] { return !said.empty(); }));
    EXPECT_EQ(said, std::vector<QString>{"Recovered unsaved changes to “Left behind”."});
    bool sentToTheirs = false;
    for (const auto &request : fake.requests())
        if (request.body.find("Their words") != std::string::npos)
            sentToTheirs = request.header("Host").value_or("").starts_with("elsewhere.");
    EXPECT_TRUE(sentToTheirs);
    EXPECT_TRUE(written().empty());
}

// A question about one post's text holds up no other post: each is asked
// on its own, and the rest is recovered meanwhile.
TEST_F(JournalRecoveryTest, EachPostsQuestionIsIndependent)
{
    // Post 11 is gone, post 12's entry is based on an older version, and post 13 goes through.
    fake.on("GET", "/api/v1/drafts/11", Reply::json(404, "{}"));
    auto gone = entryFor(11, "Words for a gone post");
    gone.key = "post-gone";
    auto newer = entryFor(12, "Words for a changed post", "2024-01-01T00:00:00.000Z");
    newer.key = "post-newer";
    auto fine = entryFor(13, "Words that go through");
    fine.key = "post-fine";
    fine.title = "Fine";
    leftByEarlierRun({gone, newer, fine});
    startRecovery();
    // Both questions are open at once while the third post has already been said, so neither
    // question held it up.
    ASSERT_TRUE(waitFor([&] { return recovery->openQuestions() == 2 && !said.empty(); }));
    EXPECT_EQ(said, std::vector<QString>{"Recovered unsaved changes to “Fine”."});
    // Answered in any order, each on its own.
    QMessageBox *first = recovery->question();
    // Answering one question leaves the other open, and question() now shows it.
    recovery->copyButton()->click();
    EXPECT_EQ(recovery->openQuestions(), 1);
    EXPECT_NE(recovery->question(), first);
    recovery->laterButton()->click();
    ASSERT_TRUE(waitUntilDone());
    const auto left = written();
    // Copying dropped one entry, and deciding later kept the other.
    ASSERT_EQ(left.size(), 1u);
}

// Recovered text goes the editor's way: an editor opened on its post takes
// the work over and shows the text, whether the post is still being read or
// its saving stopped, and what the author chooses there keeps the words.
TEST_F(JournalRecoveryTest, AnEditorOpenedOnThePostTakesTheRecoveredTextOver)
{
    // In one round the recovery's read of the post is still held; in the other, the entry's older
    // base has already stopped saving and raised a question.
    enum class When { stillReading, savingStopped };
    for (When when : {When::stillReading, When::savingStopped}) {
        SCOPED_TRACE(int(when));
        scrivo::testing::addDraftRoutes(fake);
        const auto gate = std::make_shared<Gate>();
        // The read of post 11 is held until the gate opens, so the editor opens while the recovery
        // is still waiting.
        if (when == When::stillReading)
            fake.on("GET", "/api/v1/drafts/11",
                    Reply::json(200, scrivo::testing::sampleDraftDetails(11).dump()).heldBy(gate));
        // Saving stops when the post changed on the service since the text's version.
        leftByEarlierRun({when == When::stillReading ? entryFor(11, "Recovered words")
                                                     : entryFor(11, "Recovered words", "2024-01-01T00:00:00.000Z")});
        const auto before = fake.requests().size();
        startRecovery();
        if (when == When::savingStopped)
            ASSERT_TRUE(waitFor([&] { return recovery->question() != nullptr; }));
        else
            ASSERT_TRUE(waitFor([&] { return fake.requests().size() > before; }));

        EditorPageStore::Options options;
        options.journal = journal;
        // The editor is created for post 11 with the same journal, so it finds the recovered
        // entry.
        auto store = EditorPageStore::create(context(), currentAccount->account(), collectErrors(), options, 11);
        std::vector<QString> shown;
        // Collects every text the editor shows; the subscription is disposed when the round ends.
        auto subscription = store->markdownUpdates().subscribe([&](QString text) { shown.push_back(text); });
        auto end = qScopeGuard([&] { subscription.dispose(); });
        store->loadDraft(11);
        // The editor says from now on what becomes of the text.
        EXPECT_EQ(recovery->openQuestions(), 0);
        // In the reading round this lets the held read answer; the other round never held one.
        gate->open();
        ASSERT_TRUE(waitFor([&] { return !shown.empty() && !store->loadingDraft(); }));
        EXPECT_EQ(shown.back(), "Recovered words");
        EXPECT_EQ(store->draftTitle(), "Left behind");
        if (when == When::savingStopped) {
            // The older base shows as a conflict in the editor, and keepMine saves the recovered
            // text over the service's version.
            EXPECT_EQ(store->saveStatus().state, SaveStatus::State::conflict);
            store->keepMine();
        }
        ASSERT_TRUE(waitFor([&] { return store->saveStatus().state == SaveStatus::State::saved && !store->savingDraft(); }));
        // One owner writes the text, once: the recovery and the editor do not both save it.
        std::vector<RecordedRequest> writes;
        // Counts the saves since just before the recovery started.
        for (std::size_t i = before; i < fake.requests().size(); ++i)
            if (fake.requests()[i].method == "PUT")
                writes.push_back(fake.requests()[i]);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(Json::parse(writes[0].body)["draft_body"], documentOf("Recovered words"));
        EXPECT_EQ(Json::parse(writes[0].body)["draft_title"], "Left behind");
        EXPECT_TRUE(recovery->isDone());
        EXPECT_TRUE(written().empty());
        store.reset();
        recovery.reset();
    }
}

// With no editor to click "Try Again", a post that could not be read is read
// again when the network returns, and its recovered text then saved.
TEST_F(JournalRecoveryTest, APostThatCouldNotBeReadIsReadAgainWhenTheNetworkReturns)
{
    std::atomic<bool> reachable = false; // read on the service's thread
    // Until reachable is set, reads of post 11 get a reset connection.
    fake.on("GET", "/api/v1/drafts/11", [&](const RecordedRequest &) {
        return reachable ? Reply::json(200, scrivo::testing::sampleDraftDetails(11).dump()) : Reply::reset();
    });
    leftByEarlierRun({entryFor(11, "Words for a later read")});
    startRecovery();
    // The recovery counts as done although the read failed; nothing is written and the entry
    // stays.
    ASSERT_TRUE(waitUntilDone());
    EXPECT_TRUE(recoveryWrites().empty());
    EXPECT_EQ(written().size(), 1u);

    reachable = true;
    // Retrying every save now, as when the network comes back, also makes the recovery read the
    // post again.
    EditorPageStore::retryAllSavesNow();
    ASSERT_TRUE(waitFor([&] { return !said.empty(); }));
    EXPECT_EQ(said, std::vector<QString>{"Recovered unsaved changes to “Left behind”."});
    const auto writes = recoveryWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(Json::parse(writes[0].body)["draft_body"], documentOf("Words for a later read"));
    EXPECT_TRUE(written().empty());
}

// Text past what a post can hold stays no longer in the journal without a
// word: it is said, and can be copied (not saved as a new post, which could
// not hold it either).
TEST_F(JournalRecoveryTest, TextThatCannotBeConvertedIsSaidAndCanBeCopied)
{
    // 250 nested quote markers go deeper than a post can hold, so the text cannot be converted.
    QString deep;
    for (int i = 0; i < 250; ++i)
        deep += QStringLiteral("> ");
    deep += QStringLiteral("deep words");
    // Runs for a new post and for an existing one.
    for (std::int64_t postID : {std::int64_t(-1), std::int64_t(11)}) {
        SCOPED_TRACE(postID);
        leftByEarlierRun({entryFor(postID, deep)});
        startRecovery();
        ASSERT_TRUE(waitFor([&] { return recovery->question() != nullptr; }));
        EXPECT_TRUE(recovery->question()->text().startsWith(QStringLiteral("Unsaved changes to “Left behind” cannot be saved:")))
            << recovery->question()->text().toStdString();
        // There is no "save as new post", because a new post could not hold this text either.
        EXPECT_EQ(recovery->saveAsNewPostButton(), nullptr);
        EXPECT_EQ(recovery->question()->defaultButton(), recovery->laterButton());
        for (const auto &request : draftRequests())
            EXPECT_NE(request.method, "PUT");
        recovery->copyButton()->click();
        ASSERT_TRUE(waitUntilDone());
        // Copying gives the title, subtitle and body, separated by blank lines.
        EXPECT_EQ(QApplication::clipboard()->text(), "Left behind\n\nSub\n\n" + deep);
        EXPECT_TRUE(written().empty());
        // Copying removed the entry, so the next round starts with only its own.
        recovery.reset();
    }
}

// Logging out with text the service does not have yet.
TEST_F(DraftJournalTest, LoggingOutSavesFirstAndAFailedSaveAsksToLogOutAnywayOrStay)
{
    enum class Service { works, fails };
    // answer is the button to click on the question after a failed save, and loggedOut is whether
    // the account should be gone at the end.
    struct Case {
        const char *name;
        Service service;
        const char *answer; // to the question after a failed save
        bool loggedOut;
    };
    const std::vector<Case> cases{
        {"the save goes through", Service::works, nullptr, true},
        {"the save fails, stay", Service::fails, "Stay", false},
        {"the save fails, log out anyway", Service::fails, "Log Out Anyway", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier round may have logged out, so an account is stored again.
        if (accountCount() == 0)
            storeAccount(loginAccount.sid);
        scrivo::testing::addDraftRoutes(fake);
        if (c.service == Service::fails)
            fake.onPrefix("PUT", "/api/v1/drafts/", Reply::json(500, "{}"));
        const auto before = draftRequests().size();
        auto store = loadedJournaledStore(11);
        type(*store, QStringLiteral("Typed before logging out: ") + QString::fromLatin1(c.name));

        auto page = std::make_unique<AccountPageView>(shared(), collectErrors());
        // The answers decide here, not the time a busy machine takes for them.
        page->saveBeforeLogOut()->setLimit(std::chrono::minutes(1));
        page->show();
        ASSERT_TRUE(waitFor([&] { return page->detailsView() != nullptr; }));
        page->detailsView()->logoutButton()->click();
        QMessageBox *confirm = page->detailsView()->logoutQuestion();
        ASSERT_NE(confirm, nullptr);
        // Buttons are matched by their text with the mnemonic ampersand removed.
        for (QAbstractButton *button : confirm->buttons())
            if (button->text().remove('&') == "Log Out")
                button->click();
        // Nothing is deleted before the save has had its answer.
        EXPECT_EQ(accountCount(), 1u);
        // Waits until the save started by logging out has had its answer.
        ASSERT_TRUE(waitFor([&] { return !page->saveBeforeLogOut()->isWaiting(); }));
        const auto requests = draftRequests();
        // Beyond the load there is at least one request, and the last one is the save.
        ASSERT_GT(requests.size(), before + 1);
        EXPECT_EQ(requests.back().method, "PUT");

        if (c.answer) {
            QMessageBox *question = page->saveBeforeLogOut()->question();
            ASSERT_NE(question, nullptr);
            EXPECT_EQ(question->text(), "Your latest changes could not be saved.");
            EXPECT_EQ(accountCount(), 1u);
            for (QAbstractButton *button : question->buttons())
                if (button->text().remove('&') == c.answer)
                    button->click();
            // A zero wait lets the events queued by the click run.
            QTest::qWait(0);
            // Either way the text stays on this computer until the service has it.
            const auto entries = written();
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].body.toStdString(), std::string("Typed before logging out: ") + c.name);
        } else {
            EXPECT_EQ(page->saveBeforeLogOut()->question(), nullptr);
            EXPECT_TRUE(written().empty());
        }
        EXPECT_EQ(accountCount(), c.loggedOut ? 0u : 1u);
        page.reset();
        if (c.loggedOut) {
            // The editor gave its text to the journal and sends nothing more.
            EXPECT_FALSE(store->hasUnsavedChanges());
            store.reset();
            // Removes the entries and clears the collected errors so the next round starts empty.
            for (const auto &entry : written())
                journal->remove(entry.key);
            journal->flush();
            errors.clear();
            continue;
        }
        // What is left unsaved is not this case's business any more.
        std::atomic<bool> deleted = false; // told on the transport's thread
        // Deleting the post drops its entry and ends further saves for this round.
        store->deleteDraft().subscribe([&](rx::Unit) { deleted = true; });
        ASSERT_TRUE(waitFor([&] { return deleted && !store->deletingDraft(); }));
        store.reset();
        for (const auto &entry : written())
            journal->remove(entry.key);
        errors.clear();
    }
}

// After "Log Out Anyway" the old session goes out with nothing: not with the
// editor's retries, not with the next step of a save under way, not with
// any other request; the text stays in the journal for the next login.
TEST_F(DraftJournalTest, AfterLoggingOutAnywayNoRequestCarriesTheOldSession)
{
    auto gate = std::make_shared<Gate>();
    // The guard opens the gate when the test ends, so a held reply never blocks teardown.
    const auto release = qScopeGuard([gate] { gate->open(); });
    // The first save's version check waits; every save fails.
    fake.onPrefix("PUT", "/api/v1/drafts/", Reply::json(500, "{}"));
    auto store = loadedJournaledStore(11);
    // This route is set after the load, so the load answered at once while the save's version
    // check is held.
    fake.on("GET", "/api/v1/drafts/11", Reply::json(200, scrivo::testing::sampleDraftDetails(11).dump()).heldBy(gate));
    type(*store, QStringLiteral("Typed before logging out"));
    pause->advanceBy(std::chrono::seconds(3));
    ASSERT_TRUE(waitFor([&] {
        // Counts reads of post 11.
        int reads = 0;
        for (const auto &request : fake.requests())
            reads += request.method == "GET" && request.path == "/api/v1/drafts/11";
        return reads == 2; // the load, then the save's version check
    }));

    auto page = std::make_unique<AccountPageView>(shared(), collectErrors());
    // A limit of 1 ms runs out while the version check is held, so the question after a failed
    // save appears.
    page->saveBeforeLogOut()->setLimit(std::chrono::milliseconds(1));
    page->show();
    ASSERT_TRUE(waitFor([&] { return page->detailsView() != nullptr; }));
    page->detailsView()->logoutButton()->click();
    for (QAbstractButton *button : page->detailsView()->logoutQuestion()->buttons())
        if (button->text().remove('&') == "Log Out")
            button->click();
    ASSERT_TRUE(waitFor([&] { return page->saveBeforeLogOut()->question() != nullptr; }));
    for (QAbstractButton *button : page->saveBeforeLogOut()->question()->buttons())
        if (button->text().remove('&') == "Log Out Anyway")
            button->click();
    // The account is gone as soon as "Log Out Anyway" is clicked.
    ASSERT_EQ(accountCount(), 0u);
    // Requests are counted from here, and none may follow.
    const auto before = fake.requestCount();

    // The save under way goes on to its next step, retries come due, and
    // something else asks the service with the old session.
    gate->open();
    // The held version check now answers, and the save must end without sending its next step.
    ASSERT_TRUE(waitFor([&] { return !store->savingDraft(); }));
    EditorPageStore::retryAllSavesNow();
    pause->advanceBy(std::chrono::minutes(5));
    store->savePendingNow([](bool) {});
    std::optional<Error> refused;
    // A direct read with the old session is refused with the logged-out message instead of being
    // sent.
    DraftsUplink::getDraftDetails(session, 11)
        .subscribeOn(DraftsUplink::backgroundScheduler())
        .observeOn(rx::mainScheduler())
        .subscribe([](PlumewayDraftDetails) {}, [&](Error error) { refused = error; });
    ASSERT_TRUE(waitFor([&] { return refused.has_value(); }));
    EXPECT_EQ(messageOf(*refused), "You logged out of this account.");
    ASSERT_TRUE(waitFor([&] { return !EditorPageStore::anyUnsavedChanges(); }));
    // On failure the last request sent is printed.
    EXPECT_EQ(fake.requestCount(), before) << fake.requests().back().method << " " << fake.requests().back().path;

    // The text is still in the journal for the next login.
    const auto entries = written();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].body, "Typed before logging out");
    page.reset();
    store.reset();
    for (const auto &entry : entries)
        journal->remove(entry.key);
    errors.clear();
}

// After a confirmed save the journal keeps its copy of the text, unread, so
// that typing again is written as an edit; the copy goes with the recorder.
// Unsent text outlives it; a deleted post's entry goes at once.
TEST(DraftRecorder, AConfirmedTextIsKeptUnreadForTheNextEditAndGoesWithItsEditor)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(folder.path()));
    // Flushes, opens the journal's SQLite file read-only, and returns the first column of the
    // first row, or -1 if there is no row.
    auto rows = [&](const char *sql) {
        journal->flush();
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(QDir(folder.path()).filePath(DraftJournal::fileName)).constData(), &db,
                        SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        long long count = -1;
        if (sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return count;
    };
    auto bodies = [&] {
        journal->flush();
        std::vector<QString> found;
        const auto read = journal->read();
        for (const auto &entry : std::get<std::vector<JournalEntry>>(read))
            found.push_back(entry.body);
        return found;
    };
    PlumewayDraftDetails details;
    details.id = 11;
    // A 5000-character text.
    const QString text = QString(5000, QLatin1Char('w'));
    {
        DraftRecorder recorder(journal, "tinyletter", 42);
        // The third argument marks the text as unsent when true and as confirmed when false, as
        // the steps below show.
        recorder.record(details, text, true, loadedVersion);
        recorder.record(details, text, false, loadedVersion);
        // Confirmed text is kept but not returned by read.
        EXPECT_TRUE(bodies().empty());
        recorder.record(details, text + QStringLiteral("!"), true, loadedVersion);
        EXPECT_EQ(bodies(), std::vector<QString>{text + QStringLiteral("!")});
        // Typing again on the kept text leaves one DraftEdit row.
        EXPECT_EQ(rows("SELECT count(*) FROM DraftEdit"), 1);
        recorder.record(details, text + QStringLiteral("!"), false, loadedVersion);
        EXPECT_TRUE(bodies().empty());
        // Once confirmed, read returns nothing, yet the Draft row stays.
        EXPECT_EQ(rows("SELECT count(*) FROM Draft"), 1);
    }
    // Destroying the recorder removes its Draft row.
    EXPECT_EQ(rows("SELECT count(*) FROM Draft"), 0);

    {
        DraftRecorder unsent(journal, "tinyletter", 42);
        unsent.record(details, QStringLiteral("not saved yet"), true, loadedVersion);
        DraftRecorder deleted(journal, "tinyletter", 42);
        deleted.record(details, QStringLiteral("of a deleted post"), true, loadedVersion);
        // settle drops this recorder's entry at once, as for a deleted post, while the unsent one
        // stays after both recorders are gone.
        deleted.settle();
        EXPECT_EQ(bodies(), std::vector<QString>{QStringLiteral("not saved yet")});
    }
    EXPECT_EQ(bodies(), std::vector<QString>{QStringLiteral("not saved yet")});
}

} // namespace scrivo::test
