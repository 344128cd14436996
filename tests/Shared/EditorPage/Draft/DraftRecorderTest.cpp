#include "support/JournalledEditorFixture.h"

#include "Shared/EditorPage/Draft/DraftRecorder.h"
#include "Shared/EditorPage/Draft/SentDigest.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <optional>

namespace scrivo::test {

using DraftRecorderTest = JournalledEditorTest;

namespace {

// The first column of the first row `sql` gives in the journal's file of
// `folder`, once everything handed to `journal` is written.
long long journalRows(DraftJournal &journal, const QTemporaryDir &folder, const char *sql)
{
    journal.flush();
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
}

} // namespace


TEST_F(DraftRecorderTest, TypedTextIsKeptUntilTheServiceConfirmsExactlyIt)
{
    auto store = loadedJournaledStore(11);
    EXPECT_TRUE(written().empty()) << "a loaded post is on the service already";

    type(*store, "Typed");
    store->setDraftTitle("A title");
    auto entries = written();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].key.empty());
    EXPECT_EQ(entries[0].domain, "tinyletter");
    EXPECT_EQ(entries[0].authorID, 42);
    EXPECT_EQ(entries[0].postID, 11);
    EXPECT_EQ(entries[0].title, "A title");
    EXPECT_EQ(entries[0].subtitle, "");
    EXPECT_EQ(entries[0].body, "Typed");
    EXPECT_EQ(entries[0].baseUpdatedAt, loadedVersion);

    // Text typed while the save is on its way stays, based on the saved version.
    auto gate = std::make_shared<Gate>();
    fake.onPrefix("PUT", "/api/v1/drafts/", [gate](const RecordedRequest &r) {
        auto answer = savedAnswer(r, 11);
        auto details = Json::parse(answer.body);
        details["draft_updated_at"] = "2024-06-01T08:00:00.000Z";
        return Reply::json(200, details.dump()).heldBy(gate);
    });
    pause->advanceBy(3s);
    ASSERT_TRUE(waitForDraftRequests(2));
    type(*store, "Typed more");
    gate->open();
    ASSERT_TRUE(waitFor([&] { return !store->savingDraft(); }));
    entries = written();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].body, "Typed more");
    EXPECT_EQ(entries[0].baseUpdatedAt, "2024-06-01T08:00:00.000Z");

    pause->advanceBy(3s);
    ASSERT_TRUE(waitUntilSaved(*store));
    EXPECT_TRUE(written().empty());
    EXPECT_TRUE(errors.empty());
}

// An opened post's text goes to the journal settled, before anything is
// typed: the first key is then an edit of it, kept as soon as any other key,
// not a whole copy of a long post written only once that key has come.
TEST_F(DraftRecorderTest, AnOpenedPostIsKeptSettledSoItsFirstKeyIsAnEdit)
{
    auto rows = [&](const char *sql) { return journalRows(*journal, folder, sql); };
    ServicePost post{11};
    post.changeElsewhere("An opened post");
    post.serveOn(fake, 11);
    auto store = loadedJournaledStore(11);
    const QString opened = store->markdownBody();
    ASSERT_TRUE(opened.startsWith("An opened post"));
    EXPECT_TRUE(written().empty()) << "nothing of it is unsent";
    EXPECT_EQ(rows("SELECT count(*) FROM Draft WHERE settled = 1"), 1);
    EXPECT_EQ(rows("SELECT count(*) FROM DraftCopy"), 1);

    ASSERT_TRUE(store->markdownChanged({14, 0, QStringLiteral("!")}, opened.size() + 1));
    const auto entries = written();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].body, QString(opened).insert(14, QLatin1Char('!')));
    EXPECT_EQ(rows("SELECT count(*) FROM DraftEdit"), 1) << "the key went as an edit";
    EXPECT_EQ(rows("SELECT count(*) FROM Draft WHERE settled = 0"), 1);

    // The editor goes, and the post's entry with it: nothing was left unsent.
    pause->advanceBy(3s);
    ASSERT_TRUE(waitUntilSaved(*store));
    store.reset();
    EXPECT_TRUE(waitFor([&] { return rows("SELECT count(*) FROM Draft") == 0; }));
}

TEST_F(DraftRecorderTest, WhatASaveSendsIsInTheJournalBeforeTheWriteReachesTheService)
{
    // The journal's own gathering waits far longer than the save takes: only
    // the write made before the save goes out can put the entry there in time.
    journal.reset();
    DraftJournal::Options slow;
    slow.gather = std::chrono::seconds(10);
    journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(folder.path(), slow));
    for (const bool created : {false, true}) {
        SCOPED_TRACE(created ? "a create" : "a save");
        // The journal is read the moment the write arrives, before it is answered.
        struct Seen {
            std::mutex mutex;
            std::optional<std::vector<JournalEntry>> entries;
        };
        auto seen = std::make_shared<Seen>();
        auto gate = std::make_shared<Gate>();
        const auto write = [journal = journal, gate, seen, created](const RecordedRequest &r) {
            auto entries = std::get<std::vector<JournalEntry>>(journal->read());
            {
                std::lock_guard lock(seen->mutex);
                seen->entries = std::move(entries);
            }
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
        ASSERT_TRUE(waitFor([&] { return atTheWrite().has_value(); }));
        const auto entries = *atTheWrite();
        ASSERT_EQ(entries.size(), 1u);
        const std::string subtitle =
            created ? std::string() : scrivo::testing::sampleDraftDetails(11)["draft_subtitle"].get<std::string>();
        EXPECT_EQ(entries[0].sentDigests, std::vector<std::string>{sentDigest("Sent", subtitle, documentOf("Sent words"))});
        EXPECT_EQ(entries[0].createSentAt.empty(), !created);
        gate->open();
        ASSERT_TRUE(waitUntilSaved(*store));
        EXPECT_TRUE(written().empty());
        scrivo::testing::addDraftRoutes(fake);
    }
}

TEST_F(DraftRecorderTest, ANewPostIsKeptBeforeItHasAnIdAndFollowsItsCreate)
{
    auto gate = std::make_shared<Gate>();
    fake.on("POST", "/api/v1/drafts",
            [gate](const RecordedRequest &r) { return createdAnswer(r).heldBy(gate); });
    auto store = journaledStore();
    type(*store, "New words");
    auto entries = written();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].postID, -1);
    EXPECT_EQ(entries[0].baseUpdatedAt, "");

    pause->advanceBy(3s);
    ASSERT_TRUE(waitForDraftRequests(1));
    type(*store, "New words, more of them");
    gate->open();
    ASSERT_TRUE(waitFor([&] { return store->draftDetails().id == 500 && !store->savingDraft(); }));
    entries = written();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].postID, 500);
    EXPECT_EQ(entries[0].body, "New words, more of them");

    pause->advanceBy(3s);
    ASSERT_TRUE(waitUntilSaved(*store));
    EXPECT_TRUE(written().empty());
}

TEST_F(DraftRecorderTest, AFailedSaveKeepsTheTextAndADeletedPostDropsIt)
{
    fake.onPrefix("PUT", "/api/v1/drafts/", Reply::json(500, "{}"));
    auto store = loadedJournaledStore(11);
    type(*store, "Not on the service");
    pause->advanceBy(3s);
    // Said in the editor's status, not through the error alert.
    ASSERT_TRUE(waitFor([&] {
        return store->saveStatus().state == SaveStatus::State::notSaved && !store->savingDraft();
    }));
    auto entries = written();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].body, "Not on the service");

    std::atomic<bool> deleted = false; // told on the transport's thread
    store->deleteDraft().subscribe([&](rx::Unit) { deleted = true; });
    ASSERT_TRUE(waitFor([&] { return deleted && !store->deletingDraft(); }));
    EXPECT_TRUE(written().empty());
}

// A post the service never had is deleted without a request; its entry must
// go all the same, or the next start would recover it and create the post.
TEST_F(DraftRecorderTest, ANewPostDeletedBeforeItsFirstSaveLeavesNothingInTheJournal)
{
    for (const bool createFailed : {false, true}) {
        SCOPED_TRACE(createFailed ? "its create failed" : "before the pause ended");
        if (createFailed)
            fake.on("POST", "/api/v1/drafts", Reply::json(500, "{}"));
        auto store = journaledStore();
        type(*store, "Soon gone");
        if (createFailed) {
            pause->advanceBy(3s);
            ASSERT_TRUE(waitFor([&] {
                return store->saveStatus().state == SaveStatus::State::notSaved && !store->savingDraft();
            }));
        }
        ASSERT_EQ(written().size(), 1u);
        const auto before = draftRequests().size();

        int values = 0;
        store->deleteDraft().subscribe([&](rx::Unit) { ++values; });
        EXPECT_EQ(values, 1);
        EXPECT_TRUE(written().empty());
        type(*store, "Soon gone, typed after");
        pause->advanceBy(1min);
        store.reset();
        ASSERT_TRUE(requestsStartedSoFarArrived());
        EXPECT_TRUE(written().empty());
        EXPECT_EQ(draftRequests().size(), before) << "nothing creates a deleted post";
        scrivo::testing::addDraftRoutes(fake);
    }
}

// After a confirmed save the journal keeps its copy of the text, unread, so
// that typing again is written as an edit; the copy goes with the recorder.
// Unsent text outlives it; a deleted post's entry goes at once.
TEST(DraftRecorder, AConfirmedTextIsKeptUnreadForTheNextEditAndGoesWithItsEditor)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto journal = std::get<std::shared_ptr<DraftJournal>>(DraftJournal::open(folder.path()));
    auto rows = [&](const char *sql) { return journalRows(*journal, folder, sql); };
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
    const QString text = QString(5000, QLatin1Char('w'));
    {
        DraftRecorder recorder(journal, "tinyletter", 42);
        recorder.record(details, GapText(text), true, loadedVersion);
        recorder.record(details, GapText(text), false, loadedVersion);
        EXPECT_TRUE(bodies().empty());
        // The editor tells each change of the text, then the state it leads to.
        recorder.changed({text.size(), 0, QStringLiteral("!")});
        recorder.record(details, GapText(text + QStringLiteral("!")), true, loadedVersion);
        EXPECT_EQ(bodies(), std::vector<QString>{text + QStringLiteral("!")});
        EXPECT_EQ(rows("SELECT count(*) FROM DraftEdit"), 1);
        recorder.record(details, GapText(text + QStringLiteral("!")), false, loadedVersion);
        EXPECT_TRUE(bodies().empty());
        EXPECT_EQ(rows("SELECT count(*) FROM Draft"), 1);
    }
    EXPECT_EQ(rows("SELECT count(*) FROM Draft"), 0);

    {
        DraftRecorder unsent(journal, "tinyletter", 42);
        unsent.record(details, GapText(QStringLiteral("not saved yet")), true, loadedVersion);
        DraftRecorder deleted(journal, "tinyletter", 42);
        deleted.record(details, GapText(QStringLiteral("of a deleted post")), true, loadedVersion);
        deleted.settle();
        EXPECT_EQ(bodies(), std::vector<QString>{QStringLiteral("not saved yet")});
    }
    EXPECT_EQ(bodies(), std::vector<QString>{QStringLiteral("not saved yet")});
}

} // namespace scrivo::test
