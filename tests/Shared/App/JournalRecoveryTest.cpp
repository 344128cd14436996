#include "support/JournalledEditorFixture.h"

#include "Shared/App/JournalRecovery.h"
#include "Shared/EditorPage/Draft/OpenDrafts.h"
#include "Shared/EditorPage/Draft/SentCreates.h"
#include "Shared/EditorPage/Draft/SentDigest.h"

#include "support/DemoPublication.h"
#include "support/StandInRecoveryQuestion.h"

#include <QApplication>
#include <QClipboard>

#include <atomic>

namespace scrivo::test {

// What an earlier run left, and the recovery at the next start.
class JournalRecoveryTest : public JournalledEditorTest {
protected:
    // The journal as the next start opens it, holding `entries`.
    void leftByEarlierRun(const std::vector<JournalEntry> &entries)
    {
        for (const auto &entry : entries)
            journal->put(entry);
        journal->flush();
        journal.reset();
        journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(folder.path()));
    }

    void startRecovery()
    {
        JournalRecovery::Options options;
        options.question = [] { return std::make_unique<StandInRecoveryQuestion>(); };
        recovery = std::make_unique<JournalRecovery>(
            journal, *currentAccount, nullptr, [this](const QString &message) { said.push_back(message); }, options);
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
        for (const auto &message : said)
            lines += message.split(QLatin1Char('\n'));
        lines.sort();
        return lines;
    }

    // Post 11 on the service holds `body` under the entries' title and
    // subtitle, saved after the version they were based on.
    void serviceSavedSince(const char *body)
    {
        auto onService = scrivo::testing::sampleDraftDetails(11);
        onService["draft_title"] = "Left behind";
        onService["draft_subtitle"] = "Sub";
        onService["draft_body"] = documentOf(body);
        onService["draft_updated_at"] = "2024-07-01T00:00:00.000Z";
        fake.on("GET", "/api/v1/drafts/11", Reply::json(200, onService.dump()));
        // The list shows the post as its details do.
        auto row = scrivo::testing::sampleDraftRow(11);
        row["draft_title"] = onService["draft_title"];
        row["draft_updated_at"] = onService["draft_updated_at"];
        fake.on("GET", "/api/v1/drafts",
                Reply::json(200, Json::array({row, scrivo::testing::sampleDraftRow(12)}).dump()));
    }

    static JournalEntry entryFor(std::int64_t postID, const QString &body, std::string base = loadedVersion)
    {
        return JournalEntry{"post-left", "tinyletter", 42, postID, QStringLiteral("Left behind"), QStringLiteral("Sub"),
                            body, std::move(base)};
    }

    // The question open now.
    StandInRecoveryQuestion *asking() const { return standIn(recovery->question()); }

    std::unique_ptr<JournalRecovery> recovery;
    std::vector<QString> said;
};

TEST_F(JournalRecoveryTest, TextForAnUnchangedPostIsSavedToItAndSaidOnce)
{
    auto created = entryFor(-1, "A new post's words");
    created.key = "post-new";
    created.title = "Fresh";
    leftByEarlierRun({entryFor(11, "Unsent words"), created});
    startRecovery();
    ASSERT_TRUE(waitUntilDone());

    // Each text is written once: over its post, which was read first, or as a new post.
    auto writes = recoveryWrites();
    ASSERT_EQ(writes.size(), 2u);
    std::ranges::sort(writes, {}, &RecordedRequest::method);
    EXPECT_EQ(writes[0].method, "POST");
    EXPECT_EQ(Json::parse(writes[0].body)["draft_body"], documentOf("A new post's words"));
    EXPECT_EQ(Json::parse(writes[0].body)["draft_title"], "Fresh");
    EXPECT_EQ(writes[1].method, "PUT");
    EXPECT_EQ(writes[1].path, "/api/v1/drafts/11");
    EXPECT_EQ(Json::parse(writes[1].body)["draft_body"], documentOf("Unsent words"));
    EXPECT_EQ(Json::parse(writes[1].body)["draft_title"], "Left behind");
    EXPECT_EQ(Json::parse(writes[1].body)["draft_subtitle"], "Sub");
    // Post 11 is read before it is written; the new post's recovery runs
    // beside it and may ask the service first.
    std::vector<std::string> ofPost11;
    for (const auto &request : recoveryRequests())
        if (request.path == "/api/v1/drafts/11")
            ofPost11.push_back(request.method);
    EXPECT_EQ(ofPost11, (std::vector<std::string>{"GET", "PUT"}));
    EXPECT_EQ(said.size(), 1u);
    EXPECT_EQ(saidLines(), QStringList({"Recovered unsaved changes to “Fresh”.",
                                        "Recovered unsaved changes to “Left behind”."}));
    EXPECT_TRUE(written().empty());
}

TEST_F(JournalRecoveryTest, NothingIsSentBeforeSomeoneIsLoggedIn)
{
    for (const auto &account : context().fetchAccounts().objects)
        context().deleteObject(account);
    ASSERT_FALSE(context().save().has_value());
    leftByEarlierRun({entryFor(11, "Waiting for a login")});
    startRecovery();
    ASSERT_TRUE(answersHandled());
    EXPECT_TRUE(draftRequests().empty());
    EXPECT_FALSE(recovery->isDone());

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

// The earlier run sent a create of a new post and was killed before its
// answer. The post that create made is found and saved; a look-alike that
// was there before the create went out (a copy the author made) is never
// taken for it, and then the post is made.
TEST_F(JournalRecoveryTest, ANewPostWhoseCreateWasSentBeforeTheEndIsFoundAndNotMadeAgain)
{
    for (const bool createArrived : {true, false}) {
        SCOPED_TRACE(createArrived ? "the create made the post" : "only a look-alike is there");
        scrivo::testing::DemoPublication publication;
        publication.install(fake);
        RecordedRequest create;
        create.body = Json{{"draft_title", "Fresh"}, {"draft_subtitle", "Sub"},
                           {"draft_body", documentOf("Sent words")}, {"audience", "everyone"}}
                          .dump();
        // A look-alike made before the create went out.
        std::int64_t lookAlike = -1;
        if (!createArrived) {
            const auto was = publication.ids();
            publication.create(create);
            for (auto id : publication.ids())
                if (std::ranges::find(was, id) == was.end())
                    lookAlike = id;
        }
        const auto before = publication.ids();
        if (createArrived)
            publication.create(create);
        auto entry = entryFor(-1, "Sent words and more");
        entry.title = "Fresh";
        entry.sentDigests = {sentDigest("Fresh", "Sub", documentOf("Sent words"))};
        SentCreates creates;
        creates.sentAt = QDateTime::currentDateTimeUtc().addSecs(-5).toString(Qt::ISODateWithMs).toStdString();
        creates.titles = {"Fresh"};
        creates.texts = entry.sentDigests;
        creates.listedBefore = before;
        entry.createSentAt = creates.toText();
        leftByEarlierRun({entry});
        const auto requestsBefore = fake.requestCount();
        startRecovery();
        ASSERT_TRUE(waitUntilDone());

        std::vector<std::int64_t> made;
        for (auto id : publication.ids())
            if (std::ranges::find(before, id) == before.end())
                made.push_back(id);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(publication.post(made.front()).value()["draft_body"], documentOf("Sent words and more"));
        bool created = false;
        const auto requests = fake.requests();
        for (std::size_t i = requestsBefore; i < requests.size(); ++i)
            created = created || (requests[i].method == "POST" && requests[i].path == "/api/v1/drafts");
        EXPECT_EQ(created, !createArrived);
        if (lookAlike != -1) {
            EXPECT_EQ(publication.post(lookAlike).value()["draft_body"], documentOf("Sent words")) << "the look-alike";
        }
        EXPECT_EQ(said, std::vector<QString>{"Recovered unsaved changes to “Fresh”."});
        EXPECT_TRUE(written().empty());
        recovery.reset();
        said.clear();
        leftByEarlierRun({});
    }
}

TEST_F(JournalRecoveryTest, TextThatCannotGoToItsPostIsNeverPutOverItAndTheAuthorChooses)
{
    struct Case {
        const char *name;
        JournalEntry entry;
        std::function<void()> service;
    };
    const std::vector<Case> cases{
        {"the post is gone", entryFor(11, "Their words"),
         [this] { fake.on("GET", "/api/v1/drafts/11", Reply::json(404, "{}")); }},
        {"a newer version on the service", entryFor(11, "Their words", "2024-01-01T00:00:00.000Z"), [] {}},
    };
    enum class Choice { saveAsNew, copy, later };
    for (const auto &c : cases) {
        for (Choice choice : {Choice::saveAsNew, Choice::copy, Choice::later}) {
            SCOPED_TRACE(std::string(c.name) + " / choice " + std::to_string(int(choice)));
            scrivo::testing::addDraftRoutes(fake);
            c.service();
            said.clear();
            leftByEarlierRun({c.entry});
            const auto before = draftRequests().size();
            startRecovery();
            ASSERT_TRUE(waitFor([&] { return recovery->question() != nullptr; }));
            for (const auto &request : draftRequests())
                EXPECT_NE(request.method, "PUT");
            ASSERT_TRUE(asking()->asked);
            EXPECT_EQ(asking()->asked->title, "Left behind");
            EXPECT_TRUE(asking()->asked->savable);
            EXPECT_EQ(asking()->asked->changedElsewhere, std::string(c.name) != "the post is gone");
            asking()->choose(choice == Choice::saveAsNew ? RecoveryQuestion::Choice::saveAsNewPost
                             : choice == Choice::copy    ? RecoveryQuestion::Choice::copy
                                                         : RecoveryQuestion::Choice::later);
            ASSERT_TRUE(waitUntilDone());
            const auto requests = draftRequests();
            switch (choice) {
            case Choice::saveAsNew:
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
                EXPECT_EQ(written().size(), 1u);
                break;
            }
            if (choice != Choice::saveAsNew) {
                for (std::size_t i = before; i < requests.size(); ++i) {
                    EXPECT_EQ(requests[i].method, "GET");
                }
            }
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
    auto left = written();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].key, "post-theirs");

    // Their own login, in this same run: now it is theirs to recover.
    said.clear();
    for (const auto &account : context().fetchAccounts().objects)
        context().deleteObject(account);
    ASSERT_FALSE(context().save().has_value());
    auto account = context().insertAccount();
    account->setPlumewaySid(loginAccount.sid);
    account->setDomain("elsewhere");
    account->setAuthorID(7);
    ASSERT_FALSE(context().save().has_value());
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
    ASSERT_TRUE(waitFor([&] { return recovery->openQuestions() == 2 && !said.empty(); }));
    EXPECT_EQ(said, std::vector<QString>{"Recovered unsaved changes to “Fine”."});
    // Answered in any order, each on its own.
    RecoveryQuestion *first = recovery->question();
    asking()->choose(RecoveryQuestion::Choice::copy);
    EXPECT_EQ(recovery->openQuestions(), 1);
    EXPECT_NE(recovery->question(), first);
    asking()->choose(RecoveryQuestion::Choice::later);
    ASSERT_TRUE(waitUntilDone());
    const auto left = written();
    ASSERT_EQ(left.size(), 1u);
}

// Recovered text goes the editor's way: an editor opened on its post takes
// the work over and shows the text, whether the post is still being read or
// its saving stopped, and what the author chooses there keeps the words.
TEST_F(JournalRecoveryTest, AnEditorOpenedOnThePostTakesTheRecoveredTextOver)
{
    enum class When { stillReading, savingStopped };
    for (When when : {When::stillReading, When::savingStopped}) {
        SCOPED_TRACE(int(when));
        scrivo::testing::addDraftRoutes(fake);
        const auto gate = std::make_shared<Gate>();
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
        auto store = EditorPageStore::create(context(), currentAccount->account(), collectErrors(), options, 11);
        std::vector<QString> shown;
        auto subscription = store->markdownUpdates().subscribe([&](QString text) { shown.push_back(text); });
        auto end = qScopeGuard([&] { subscription.dispose(); });
        store->loadDraft(11);
        // The editor says from now on what becomes of the text.
        EXPECT_EQ(recovery->openQuestions(), 0);
        gate->open();
        ASSERT_TRUE(waitFor([&] { return !shown.empty() && !store->loadingDraft(); }));
        EXPECT_EQ(shown.back(), "Recovered words");
        EXPECT_EQ(store->draftTitle(), "Left behind");
        if (when == When::savingStopped) {
            EXPECT_EQ(store->saveStatus().state, SaveStatus::State::conflict);
            store->keepMine();
        }
        ASSERT_TRUE(waitFor([&] { return store->saveStatus().state == SaveStatus::State::saved && !store->savingDraft(); }));
        // One owner writes the text, once: the recovery and the editor do not both save it.
        std::vector<RecordedRequest> writes;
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
    fake.on("GET", "/api/v1/drafts/11", [&](const RecordedRequest &) {
        return reachable ? Reply::json(200, scrivo::testing::sampleDraftDetails(11).dump()) : Reply::reset();
    });
    leftByEarlierRun({entryFor(11, "Words for a later read")});
    startRecovery();
    ASSERT_TRUE(waitUntilDone());
    EXPECT_TRUE(recoveryWrites().empty());
    EXPECT_EQ(written().size(), 1u);

    reachable = true;
    OpenDrafts::retryAllNow();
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
    QString deep;
    for (int i = 0; i < 250; ++i)
        deep += QStringLiteral("> ");
    deep += QStringLiteral("deep words");
    for (std::int64_t postID : {std::int64_t(-1), std::int64_t(11)}) {
        SCOPED_TRACE(postID);
        leftByEarlierRun({entryFor(postID, deep)});
        startRecovery();
        ASSERT_TRUE(waitFor([&] { return recovery->question() != nullptr; }));
        ASSERT_TRUE(asking()->asked);
        EXPECT_EQ(asking()->asked->title, "Left behind");
        EXPECT_FALSE(asking()->asked->savable);
        EXPECT_FALSE(asking()->asked->changedElsewhere);
        EXPECT_FALSE(asking()->asked->reason.isEmpty());
        for (const auto &request : draftRequests())
            EXPECT_NE(request.method, "PUT");
        asking()->choose(RecoveryQuestion::Choice::copy);
        ASSERT_TRUE(waitUntilDone());
        EXPECT_EQ(QApplication::clipboard()->text(), "Left behind\n\nSub\n\n" + deep);
        EXPECT_TRUE(written().empty());
        recovery.reset();
    }
}

} // namespace scrivo::test
